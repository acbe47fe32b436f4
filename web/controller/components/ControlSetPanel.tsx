/** The Control-Set select of the control card and the button to manage the sets. */
import { ManageControlSetsButton } from './ManageControlSetsButton';

export function ControlSetPanel() {
  return <ManageControlSetsButton />;
}
