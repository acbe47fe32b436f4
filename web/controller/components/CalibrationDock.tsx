/**
 * The calibration dock over the camera preview while the wizard runs: where the user is (setup,
 * a step, the return to centre), Skip and Cancel, the wizard's message and the two meters.
 */
import { dockView } from '../../calibration/wizardProgress';
import { cancelCalibration, skipCalibrationStep } from '../roads/wizard';
import { bringIntoView } from './bringIntoView';
import { useController, useShown } from './ControllerProvider';

function Meter({ caption, percent, overall }: { caption: string; percent: number; overall?: boolean }) {
  return (
    <div>
      <span>{caption}</span>
      <div className={overall ? 'calibration-meter overall' : 'calibration-meter'}>
        <i style={{ width: `${percent}%` }} />
        <b>{percent}%</b>
      </div>
    </div>
  );
}

export function CalibrationDock() {
  const ctx = useController();
  const calibrating = useShown((s) => s.calibrating);
  const startupProgress = useShown((s) => s.startupProgress);
  const calibrationStep = useShown((s) => s.calibrationStep);
  const neutralPhase = useShown((s) => s.neutralPhase);
  const returningToCentre = useShown((s) => s.returningToCentre);
  const stepCount = useShown((s) => s.stepCount);
  const neutralSamplesShown = useShown((s) => s.neutralSamplesShown);
  const calibrationMessage = useShown((s) => s.calibrationMessage);
  const record = useShown((s) => s.currentCalibration);
  if (!calibrating || startupProgress !== null) return null;

  const view = dockView(
    { calibrationStep, neutralPhase, returningToCentre, stepCount, neutralSamplesShown, calibrationMessage },
    record,
  );
  return (
    <div className="desktop-calibration-dock" ref={bringIntoView}>
      <div className="calibration-dock-head">
        <div>
          <small>{view.caption}</small>
          <strong>{view.title}</strong>
        </div>
        <div className="calibration-dock-actions">
          {view.showSkip && (
            <button type="button" className="secondary calibration-skip" onClick={() => skipCalibrationStep(ctx)}>
              Skip
            </button>
          )}
          <button type="button" className="text-button calibration-cancel" onClick={() => void cancelCalibration(ctx)}>
            Cancel
          </button>
        </div>
      </div>
      <p>{view.message}</p>
      <div className="calibration-progress-grid">
        <Meter caption="Current step" percent={view.stepProgressPercent} />
        <Meter caption="Overall" percent={view.overallProgressPercent} overall />
      </div>
    </div>
  );
}
