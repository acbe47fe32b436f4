/**
 * The values the controller reads and writes at once, never through a redraw: the video elements,
 * the open camera stream and tracking session, the Control Set the dispatch runs, the stop counter,
 * and the instant copies of `controlActive`, `compact` and `installingUpdate`. Where the shown copy
 * follows in the same step, the setters below change both.
 */
import type { StepSample } from '../../calibration/measurement';
import type { ControlSet } from '../../controls/controlSet';
import type { TrackingMode } from './state';
import type { EngineLoad } from './engineLoad';
import type { CalibrationRun } from './calibrationRun';
import type { ControllerStore } from './store';
import type { TrackingSessionHandle } from './trackingSessionHandle';

export type { StepSample } from '../../calibration/measurement';

export interface Controller {
  /** The hidden video that feeds the tracking session, in the full and the compact view. */
  trackingVideo: HTMLVideoElement | null;
  /** The camera card's visible preview; only in the full view of a connected window. */
  previewVideo: HTMLVideoElement | null;
  cameraStream: MediaStream | null;
  trackingSession: TrackingSessionHandle | null;
  /** Null when the camera is released. */
  trackingMode: TrackingMode | null;
  activeControlSet: ControlSet | null;
  /** Wall-clock milliseconds; null when no stop report is due. */
  controlStartedAt: number | null;
  triggerCount: number;
  /** Raised by every stop before anything else, so late answers can be recognised and dropped. */
  stopCounter: number;
  exitAnswered: boolean;
  /**
   * Raised whenever the account changes hands (disconnect, switch, a new pairing), so that a
   * bootstrap load or pairing begun for the earlier account changes nothing when it answers.
   */
  accountGeneration: number;
  /** Cancels the pairing attempt still running, if any. */
  pairing: AbortController | null;
  /** Raised by each tracking self-check and by each start's engine outcome; only the latest self-check reports. */
  selfCheckRun: number;
  /** The latest self-check has not reported yet. */
  selfCheckUnderWay: boolean;
  /** What the last engine load or self-check that ended found; null until one has. */
  trackingOutcome: 'READY' | 'ERROR' | null;
  /** The engine load of the start under way, which owns `trackingCheck` while it runs. */
  engineLoad: EngineLoad | null;
  /** Instant copy: what the dispatch, shortcuts and host events test. */
  controlActive: boolean;
  /** Instant copy: what the update check reads. */
  compact: boolean;
  /** The host's tracking flag as the page last asked for it (handlers/trackingFlag.ts). */
  trackingFlagWanted: boolean;

  // Working values of the calibration wizard that nothing shows.
  measuring: boolean;
  stepSamples: StepSample[];
  invalidStreak: number;
  centredFrames: number;
  /** The latest calibration start and its run; what the wizard needs to put the earlier record back. */
  calibrationRun: CalibrationRun | null;

  // Update checks.
  updateCheckRunning: boolean;
  /** Instant copy of `installingUpdate`. */
  installingUpdate: boolean;
  dismissedUpdateVersion: string | null;
}

export function createController(): Controller {
  return {
    trackingVideo: null,
    previewVideo: null,
    cameraStream: null,
    trackingSession: null,
    trackingMode: null,
    activeControlSet: null,
    controlStartedAt: null,
    triggerCount: 0,
    stopCounter: 0,
    exitAnswered: false,
    accountGeneration: 0,
    pairing: null,
    selfCheckRun: 0,
    selfCheckUnderWay: false,
    trackingOutcome: null,
    engineLoad: null,
    controlActive: false,
    compact: false,
    trackingFlagWanted: false,
    measuring: false,
    stepSamples: [],
    invalidStreak: 0,
    centredFrames: 0,
    calibrationRun: null,
    updateCheckRunning: false,
    installingUpdate: false,
    dismissedUpdateVersion: null,
  };
}

interface WithStore {
  store: ControllerStore;
  controller: Controller;
}

/** Sets the instant and the shown `controlActive` in one step. */
export function setControlActive({ store, controller }: WithStore, active: boolean): void {
  controller.controlActive = active;
  store.patch({ controlActive: active });
}

/** Sets the instant and the shown `compact` in one step. */
export function setCompact({ store, controller }: WithStore, compact: boolean): void {
  controller.compact = compact;
  store.patch({ compact });
}

/** Sets the instant and the shown `installingUpdate` in one step. */
export function setInstallingUpdate({ store, controller }: WithStore, installing: boolean): void {
  controller.installingUpdate = installing;
  store.patch({ installingUpdate: installing });
}
