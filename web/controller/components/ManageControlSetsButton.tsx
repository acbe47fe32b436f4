/** Opens the account's Control Sets page at the displayed set. */
import { controlSetsPagePath, openAccountPage } from '../roads/account';
import { useController, useShown } from './ControllerProvider';

export function ManageControlSetsButton() {
  const ctx = useController();
  const bootstrap = useShown((s) => s.bootstrap);
  const selectedControlSetId = useShown((s) => s.selectedControlSetId);
  return (
    <button
      type="button"
      className="secondary edit-control-sets"
      onClick={() => void openAccountPage(ctx, controlSetsPagePath({ bootstrap, selectedControlSetId }))}
    >
      Manage Control Sets
    </button>
  );
}
