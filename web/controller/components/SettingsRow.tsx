/** Launch at login on the left; update, refresh, switch and disconnect on the right. */
import { changeAccount, disconnectDevice, loadBootstrap } from '../roads/account';
import { toggleLaunchAtLogin } from '../handlers/launchAtLogin';
import { useController, useShown } from './ControllerProvider';
import { UpdateLink } from './UpdateLink';

export function SettingsRow() {
  const ctx = useController();
  const launchAtLogin = useShown((s) => s.launchAtLogin);
  return (
    <section className="settings-row">
      <label className="toggle">
        <input type="checkbox" checked={launchAtLogin} onChange={() => void toggleLaunchAtLogin(ctx)} />
        Launch Wrenlow when this computer starts
      </label>
      <div className="right-settings">
        <UpdateLink />
        <button type="button" className="text-button" onClick={() => void loadBootstrap(ctx)}>
          Refresh settings
        </button>
        <button type="button" className="text-button" onClick={() => void changeAccount(ctx)}>
          Switch account
        </button>
        <button type="button" className="text-button warn" onClick={() => void disconnectDevice(ctx)}>
          Disconnect this device
        </button>
      </div>
    </section>
  );
}
