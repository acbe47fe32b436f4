/**
 * Everything the controller window shows, in one record, with its initial values. Handlers
 * change it through the store (store.ts); the values that must be read and written without
 * waiting for a redraw live on the controller object (controller.ts) instead.
 */
import type { CalibrationProfile, CameraIdentity } from '../../calibration/calibrationProfile';
import { INITIAL_CALIBRATION_MESSAGE } from '../../calibration/wizardMachine';
import type { BootstrapData } from '../../service/serviceTypes';
import type { CameraListEntry } from '../../tracking/camera';
import type { ActiveWindowInfo, UpdateSummary } from './nativeTypes';

export type TrackingMode = 'CONTROL' | 'CALIBRATION';

/** What the start overlay shows while a start of control or calibration is under way. */
export interface StartupProgress {
  mode: TrackingMode;
  /** Whole percent, 0..100. */
  progress: number;
  label: string;
}

export type TrackingCheck = 'CHECKING' | 'READY' | 'ERROR';

export interface ControllerState {
  // Window, account and engine.
  bootstrap: BootstrapData | null;
  /** Null until the first bootstrap load has answered; false shows the connect panel. */
  connected: boolean | null;
  /** Shown copy; the instant copy is on the controller object. */
  controlActive: boolean;
  cameraOn: boolean;
  /** Shown copy; the instant copy is on the controller object. */
  compact: boolean;
  statusText: string;
  /** A user text or a code (see the error banner). */
  errorBanner: string | null;
  gestureLine: string | null;
  actionLine: string | null;
  engineFps: number;
  faceDelegate: string;
  facePresent: boolean;
  handPresent: boolean;
  activeWindow: ActiveWindowInfo | null;
  selectedControlSetId: string | null;
  startupProgress: StartupProgress | null;
  trackingCheck: TrackingCheck;
  platform: string;
  launchAtLogin: boolean;

  // Calibration wizard (shown fields).
  calibrating: boolean;
  /** Index into the calibration steps; null outside the wizard. */
  calibrationStep: number | null;
  neutralPhase: boolean;
  returningToCentre: boolean;
  stepCount: number;
  neutralSamplesShown: number;
  calibrationMessage: string;

  // Camera choice and account calibrations.
  cameraList: CameraListEntry[];
  /** The empty text means the default camera. */
  selectedCameraId: string;
  chosenCamera: CameraIdentity | null;
  runningCamera: CameraIdentity | null;
  currentCalibration: CalibrationProfile;
  /** The empty text for none. */
  selectedAccountCalibrationId: string;
  syncStatus: string | null;

  // Updates.
  availableUpdate: UpdateSummary | null;
  updateDialogHidden: boolean;
  /** Shown copy; the instant copy is on the controller object. */
  installingUpdate: boolean;
  /** Percent; null while the total size is unknown. */
  installProgress: number | null;
  updateMessage: string | null;
}

export const INITIAL_STATUS_TEXT = 'Camera off';

/** `currentCalibration` starts as the record of the last camera used, read from the local store. */
export function initialControllerState(currentCalibration: CalibrationProfile): ControllerState {
  return {
    bootstrap: null,
    connected: null,
    controlActive: false,
    cameraOn: false,
    compact: false,
    statusText: INITIAL_STATUS_TEXT,
    errorBanner: null,
    gestureLine: null,
    actionLine: null,
    engineFps: 0,
    faceDelegate: 'UNKNOWN',
    facePresent: false,
    handPresent: false,
    activeWindow: null,
    selectedControlSetId: null,
    startupProgress: null,
    trackingCheck: 'CHECKING',
    platform: 'desktop',
    launchAtLogin: false,

    calibrating: false,
    calibrationStep: null,
    neutralPhase: false,
    returningToCentre: false,
    stepCount: 0,
    neutralSamplesShown: 0,
    calibrationMessage: INITIAL_CALIBRATION_MESSAGE,

    cameraList: [],
    selectedCameraId: '',
    chosenCamera: null,
    runningCamera: null,
    currentCalibration,
    selectedAccountCalibrationId: '',
    syncStatus: null,

    availableUpdate: null,
    updateDialogHidden: false,
    installingUpdate: false,
    installProgress: null,
    updateMessage: null,
  };
}
