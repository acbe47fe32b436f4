/** The control card's "Compact mode" button: enabled only while control is on. */
import { toggleCompact } from '../handlers/compact';
import { useController, useShown } from './ControllerProvider';

export function CompactModeButton() {
  const ctx = useController();
  const controlActive = useShown((s) => s.controlActive);
  return (
    <button type="button" className="secondary" disabled={!controlActive} onClick={() => void toggleCompact(ctx)}>
      Compact mode
    </button>
  );
}
