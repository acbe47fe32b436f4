/**
 * A calibration start and the run that follows it, as the controller object holds it: the wizard
 * (wizard.ts) makes and ends it, the calibration panel's sliders (calibrationChoice.ts) change
 * its records while it runs.
 */
import type { CalibrationProfile, CameraIdentity } from '../../calibration/calibrationProfile';
import type { LocalCalibrationMap } from '../../calibration/calibrationStore';
import type { TrackingSessionHandle } from './trackingSessionHandle';

/** The three sliders of the calibration panel. */
export type CalibrationSlider = 'sensitivity' | 'activationHoldMs' | 'neutralZone';

/** One calibration start and the run that follows it. */
export interface CalibrationRun {
  /** The record in use before the start; put back unless the run completes. */
  previous: CalibrationProfile;
  /** The saved calibration chosen before the start; chosen again when the earlier record comes back. */
  previousAccountCalibrationId: string;
  /** Sliders moved during the run; the run's record keeps them. */
  settings: Partial<Record<CalibrationSlider, number>>;
  /** The local records before the start; written back unless the run completes. */
  storedBefore: LocalCalibrationMap;
  /** The stop counter after the start's own stop; any later stop ends this run. */
  stopsAtStart: number;
  session: TrackingSessionHandle | null;
  /** The run's own record, from the fresh one the start made. */
  record: CalibrationProfile | null;
  camera: CameraIdentity | null;
  /** Set once the run completed (its record is then the one in use) or was put back. */
  settled: boolean;
  stopWatching: () => void;
}
