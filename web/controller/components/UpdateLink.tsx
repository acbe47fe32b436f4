/** The settings row's update button: the offered version, or "Check for updates". */
import { updateContextOf } from '../window/updateAdapter';
import { runUpdateCheck, showUpdateDialog } from '../roads/updates';
import { useController, useShown } from './ControllerProvider';

export function UpdateLink() {
  const ctx = useController();
  const update = useShown((s) => s.availableUpdate);
  const installing = useShown((s) => s.installingUpdate);
  if (update) {
    return (
      <button type="button" className="text-button update-link" onClick={() => showUpdateDialog(updateContextOf(ctx))}>
        Update v{update.version} available
      </button>
    );
  }
  return (
    <button
      type="button"
      className="text-button"
      disabled={installing}
      onClick={() => void runUpdateCheck(updateContextOf(ctx), true)}
    >
      Check for updates
    </button>
  );
}

/** The update line below the settings row: a manual check's progress and outcome, an install's outcome. */
export function UpdateInlineMessage() {
  const message = useShown((s) => s.updateMessage);
  if (message === null) return null;
  return (
    <p className="update-inline-message" role="status">
      {message}
    </p>
  );
}
