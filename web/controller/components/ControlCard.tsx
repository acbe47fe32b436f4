/**
 * The control card: the kicker row with the camera pill, heading, status and action lines, the
 * start and calibrate buttons, the Control-Set select, the shortcut hint, Quick Centre and
 * Compact mode.
 */
import { toggleTracking } from '../roads/controlStart';
import { quickCentre } from '../roads/quickCentre';
import { cameraPillText, controlCardHeading, startButtonDisabled, startButtonLabel } from '../context/controlTexts';
import { calibrationComplete } from '../context/derived';
import { CalibrateButton } from './CalibrateButton';
import { CompactModeButton } from './CompactModeButton';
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
      <div className="controller-kicker-row">
        <span className="eyebrow">CONTROLLER</span>
        <span className={cameraOn ? 'camera-state-pill on' : 'camera-state-pill'}>{cameraPillText(cameraOn)}</span>
      </div>
      <h1>{controlCardHeading(controlActive, complete)}</h1>
      <p className="status-line" role="status">
        {gestureLine ?? statusText}
      </p>
      {actionLine && (
        <p className={actionLine.includes('failed') ? 'action-status failed' : 'action-status'}>{actionLine}</p>
      )}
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
      <p className="shortcut">
        Start / stop shortcut <kbd>Ctrl/⌘</kbd>
        <kbd>Shift</kbd>
        <kbd>F</kbd>
      </p>
      <div className="button-row">
        <button type="button" className="secondary" disabled={!controlActive} onClick={() => quickCentre(ctx)}>
          Quick Centre
        </button>
        <CompactModeButton />
      </div>
    </article>
  );
}
