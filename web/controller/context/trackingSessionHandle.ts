/** What the controller uses of a `TrackingSession`; the controller object holds the open one. */
import type { EngineConfigPatch } from '../../tracking/engineConfig';

export interface TrackingSessionHandle {
  initialize(): Promise<void>;
  start(): void;
  stop(): void;
  recenter(): void;
  configureEngine(patch: EngineConfigPatch): void;
  close(): void;
}
