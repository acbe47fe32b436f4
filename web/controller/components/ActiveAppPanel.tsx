/** The ACTIVE APP panel: the foreground application and the screen mapper help. */
import { useShown } from './ControllerProvider';

export function ActiveAppPanel() {
  const activeWindow = useShown((s) => s.activeWindow);
  const name = activeWindow?.appName?.trim() ?? '';
  return (
    <article className="panel active-app-panel">
      <div className="active-app-hero">
        <span className="active-app-mark" aria-hidden="true">
          {name ? name.charAt(0).toUpperCase() : '?'}
        </span>
        <div className="active-app-copy">
          <span className="eyebrow">ACTIVE APP</span>
          <h2>{activeWindow?.appName || 'Waiting…'}</h2>
          <p className="muted clamp">{activeWindow?.title || 'Switch to the app you want to control.'}</p>
        </div>
        <span className="pill">Detected</span>
      </div>
      <div className="active-app-controls">
        <div className="mapper-help">
          <strong>Map screen areas</strong>
          <p>
            Focus the target app, press <kbd>Ctrl/⌘</kbd> <kbd>Shift</kbd> <kbd>M</kbd>, then draw and assign as many
            boxes as you need in one go.
          </p>
        </div>
      </div>
    </article>
  );
}
