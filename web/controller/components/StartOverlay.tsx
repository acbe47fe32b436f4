/** The start overlay: icon, heading by mode, the step's label and the progress bar. */
import { useShown } from './ControllerProvider';

export function StartOverlay() {
  const progress = useShown((s) => s.startupProgress);
  if (!progress) return null;
  const heading = progress.mode === 'CALIBRATION' ? 'Preparing calibration' : 'Starting Wrenlow';
  return (
    <div className="startup-overlay" role="status" aria-live="polite">
      <img className="startup-icon" src="/brand/wrenlow-mark.svg" alt="" />
      <h3>{heading}</h3>
      <p className="startup-label">{progress.label}</p>
      <div className="startup-bar" aria-hidden="true">
        <span style={{ width: `${progress.progress}%` }} />
      </div>
      <span className="startup-percent">{progress.progress}%</span>
    </div>
  );
}
