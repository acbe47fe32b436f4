/** What the desktop allows Wrenlow to control, by platform. */
import { permissionText } from '../context/windowTexts';
import { useShown } from './ControllerProvider';

export function PermissionPanel() {
  const platform = useShown((s) => s.platform);
  return (
    <section className="permission-panel" aria-labelledby="permission-heading">
      <div>
        <span className="eyebrow">SYSTEM PERMISSIONS</span>
        <h3 id="permission-heading">Control the focused app.</h3>
        <p>{permissionText(platform)}</p>
      </div>
      <span className="pill local">No screenshots stored</span>
    </section>
  );
}
