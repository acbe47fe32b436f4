/** The engine load of a start under way, as the controller object holds it (trackingCheck.ts writes it). */
import type { ControllerState } from './state';

export interface EngineLoad {
  /** What a self-check reported while this load ran. */
  selfCheckReport: Partial<ControllerState> | null;
}
