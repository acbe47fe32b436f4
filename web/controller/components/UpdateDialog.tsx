/**
 * The update dialog: the found version, the install button with its progress, and "Later".
 * Shown in the full view while an update is offered and the user has not put it off.
 */
import { updateContextOf } from '../window/updateAdapter';
import { installUpdateNow, putOffUpdate } from '../roads/updates';
import { useController, useShown } from './ControllerProvider';

const TITLE_ID = 'wrenlows-update-title';
/** Width of the bar while the download's size is unknown. */
const UNKNOWN_PROGRESS_WIDTH = 35;

export function UpdateDialog() {
  const ctx = useController();
  const update = useShown((s) => s.availableUpdate);
  const hidden = useShown((s) => s.updateDialogHidden);
  const installing = useShown((s) => s.installingUpdate);
  const progress = useShown((s) => s.installProgress);
  const message = useShown((s) => s.updateMessage);
  if (!update || hidden) return null;
  return (
    <div className="update-modal-backdrop" role="presentation">
      <section className="update-modal" role="dialog" aria-modal="true" aria-labelledby={TITLE_ID}>
        <p className="eyebrow">WRENLOWS UPDATE</p>
        <h2 id={TITLE_ID}>Version {update.version} is ready.</h2>
        <p>
          You’re using {update.currentVersion}. Install the latest signed Wrenlow update now or come back to it later.
        </p>
        {/* After a failure the bar goes at once, not only once the re-check has answered: the
            download is over, and an empty bar reading "Downloading update…" would say otherwise. */}
        {installing && message === null && (
          <div className="update-progress" role="status" aria-live="polite">
            <div className="update-progress-track">
              <div className="update-progress-bar" style={{ width: `${progress ?? UNKNOWN_PROGRESS_WIDTH}%` }} />
            </div>
            <span>{progress === null ? 'Downloading update…' : `Downloading update… ${progress}%`}</span>
          </div>
        )}
        {/* An install's failure stays readable here until the user acts; the line under the
            settings row lies behind the backdrop. */}
        {message !== null && <p className="update-modal-error">{message}</p>}
        <div className="button-row">
          <button
            type="button"
            className="primary"
            disabled={installing}
            onClick={() => void installUpdateNow(updateContextOf(ctx))}
          >
            {installing ? 'Installing…' : 'Install update'}
          </button>
          <button
            type="button"
            className="secondary"
            disabled={installing}
            onClick={() => putOffUpdate(updateContextOf(ctx))}
          >
            Later
          </button>
        </div>
        <p className="update-modal-footnote">Updates are cryptographically signed and verified before installation.</p>
      </section>
    </div>
  );
}
