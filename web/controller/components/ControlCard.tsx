/** The control card: heading, status and action lines, start and calibrate buttons, the Control-Set select. */
import { toggleTracking } from '../control';
import { cameraPillText, controlCardHeading, startButtonDisabled, startButtonLabel } from '../controlTexts';
import { calibrationComplete } from '../derived';
import { CalibrateButton } from './CalibrateButton';
import { useController, useShown } from './ControllerProvider';
import { ControlSetPanel } from './ControlSetPanel';

export function ControlCard() {
  const ctx = useController();
  const controlActive = useShown((s) => s.controlActive);
  const cameraOn = useShown((s) => s.cameraOn);
  const startupProgress = useShown((s) => s.startupProgress);
  const trackingCheck = useShown((s) => s.trackingCheck);
  const complete = useShown(calibrationComplete);
  const statusText = useShown((s) => s.statusText);
  const gestureLine = useShown((s) => s.gestureLine);
  const actionLine = useShown((s) => s.actionLine);
  const buttonState = { controlActive, cameraOn, startupProgress, calibrationComplete: complete, trackingCheck };
  return (
    <article className="control-card">
      <div className="panel-title">
        <h2>{controlCardHeading(controlActive, complete)}</h2>
        <span className={cameraOn ? 'pill live' : 'pill'}>{cameraPillText(cameraOn)}</span>
      </div>
      <p className="status-line" role="status">
        {gestureLine ?? statusText}
      </p>
      {actionLine && <p className={actionLine.includes('failed') ? 'action-line failed' : 'action-line'}>{actionLine}</p>}
      <button
        type="button"
        className={controlActive ? 'primary big danger' : 'primary big'}
        disabled={startButtonDisabled(buttonState)}
        onClick={() => void toggleTracking(ctx)}
      >
        {startButtonLabel(buttonState)}
      </button>
      <CalibrateButton />
      <ControlSetPanel />
    </article>
  );
}
