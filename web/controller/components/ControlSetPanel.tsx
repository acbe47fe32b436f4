/** The Control-Set select of the control card and the button to manage the sets. */
import { controlSetList, displayedControlSet } from '../context/derived';
import { chooseControlSet } from '../handlers/dispatch';
import { useController, useShown } from './ControllerProvider';
import { ManageControlSetsButton } from './ManageControlSetsButton';

export function ControlSetPanel() {
  const ctx = useController();
  const bootstrap = useShown((s) => s.bootstrap);
  const selectedControlSetId = useShown((s) => s.selectedControlSetId);
  const controlActive = useShown((s) => s.controlActive);
  const startupProgress = useShown((s) => s.startupProgress);
  const sets = controlSetList(bootstrap);
  const shown = displayedControlSet({ bootstrap, selectedControlSetId });
  return (
    <div className="control-set-panel">
      <label className="control-set-select">
        <span>{controlActive ? 'Active Control Set' : 'Control Set'}</span>
        <select
          value={shown?.id ?? ''}
          disabled={sets.length === 0 || startupProgress !== null}
          onChange={(event) => chooseControlSet(ctx, event.target.value)}
        >
          {sets.map((set) => (
            <option key={set.id} value={set.id}>
              {set.name}
            </option>
          ))}
        </select>
      </label>
      <p className="hint">
        {controlActive
          ? 'Switch any time. Your selected Control Set stays active until you change it.'
          : 'Wrenlow will start with exactly this Control Set.'}
      </p>
      <p className="control-set-refresh-note">
        Changed mappings on the website? Close and reopen Wrenlow to load the latest Control Set changes.
      </p>
      <ManageControlSetsButton />
    </div>
  );
}
