/** The control card's calibrate button, shown while the calibration is not complete. */
import { calibrationComplete } from '../context/derived';
import { startCalibration } from '../roads/wizard';
import { useController, useShown } from './ControllerProvider';

export function CalibrateButton() {
  const ctx = useController();
  const complete = useShown(calibrationComplete);
  const startupMode = useShown((s) => s.startupProgress?.mode ?? null);
  const cameraOn = useShown((s) => s.cameraOn);
  const trackingReady = useShown((s) => s.trackingCheck === 'READY');
  if (complete) return null;
  return (
    <button
      type="button"
      className="secondary calibration-cta"
      disabled={startupMode !== null || cameraOn || !trackingReady}
      onClick={() => void startCalibration(ctx)}
    >
      {startupMode === 'CALIBRATION' ? 'Preparing…' : 'Calibrate camera'}
    </button>
  );
}
