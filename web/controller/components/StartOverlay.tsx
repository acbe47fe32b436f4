/** The start overlay: icon, heading by mode, the step's label and the progress bar. */
import { bringIntoView } from './bringIntoView';
import { useShown } from './ControllerProvider';

export function StartOverlay() {
  const progress = useShown((s) => s.startupProgress);
  if (!progress) return null;
  const heading = progress.mode === 'CALIBRATION' ? 'Preparing calibration' : 'Starting Wrenlow';
  return (
    <div className="runtime-startup" role="status" aria-live="polite" ref={bringIntoView}>
      <img src="/brand/wrenlow-mark.svg" alt="" width={58} />
      <h3>{heading}</h3>
      <p>{progress.label}</p>
      <div className="runtime-progress" aria-hidden="true">
        <span style={{ width: `${progress.progress}%` }} />
      </div>
      <b>{progress.progress}%</b>
    </div>
  );
}
