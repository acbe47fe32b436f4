/** The compact view: icon, status dot, title and line, Start/Pause and Open. */
import { compactLine, toggleCompact } from '../handlers/compact';
import { toggleTracking } from '../roads/controlStart';
import { useController, useShown } from './ControllerProvider';

export function CompactView() {
  const ctx = useController();
  const controlActive = useShown((s) => s.controlActive);
  const line = useShown(compactLine);
  return (
    <main className="compact-shell">
      <img className="compact-logo" src="/brand/wrenlows-icon.png" alt="" width={28} height={28} />
      <span className={controlActive ? 'status-dot live' : 'status-dot'} aria-hidden="true" />
      <div className="compact-copy">
        <strong>{controlActive ? 'Wrenlow ON' : 'Wrenlow OFF'}</strong>
        {/* The line is cut to the strip's width; the whole text stays at hand as its tooltip. */}
        <span title={line}>{line}</span>
      </div>
      <button type="button" className="icon-button" onClick={() => void toggleTracking(ctx)}>
        {controlActive ? 'Pause' : 'Start'}
      </button>
      <button type="button" className="icon-button ghost" onClick={() => void toggleCompact(ctx)}>
        Open
      </button>
    </main>
  );
}
