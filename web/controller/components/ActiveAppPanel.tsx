/** The ACTIVE APP panel: the foreground application and the screen mapper help. */
import { useShown } from './ControllerProvider';

export function ActiveAppPanel() {
  const activeWindow = useShown((s) => s.activeWindow);
  const name = activeWindow?.appName?.trim() ?? '';
  return (
    <article className="panel active-app-panel">
      <div className="panel-title">
        <span className="app-mark" aria-hidden="true">
          {name ? name.charAt(0).toUpperCase() : '?'}
        </span>
        <div>
          <span className="eyebrow">ACTIVE APP</span>
          <h3>{activeWindow?.appName || 'Waiting…'}</h3>
          <p>{activeWindow?.title || 'Switch to the app you want to control.'}</p>
        </div>
        <span className="pill">Detected</span>
      </div>
      <div className="mapper-help">
        <strong>Map screen areas</strong>
        <p>
          Focus the target app, press <kbd>Ctrl/⌘</kbd> <kbd>Shift</kbd> <kbd>M</kbd>, then draw and assign as many
          boxes as you need in one go.
        </p>
      </div>
    </article>
  );
}
