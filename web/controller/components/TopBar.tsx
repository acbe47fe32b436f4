/** The top bar: brand, connection label and the account buttons. */
import { changeAccount, connectionLabel, controlSetsPagePath, openAccountPage } from '../roads/account';
import { useController, useShown } from './ControllerProvider';

export function TopBar() {
  const ctx = useController();
  const connected = useShown((s) => s.connected);
  const bootstrap = useShown((s) => s.bootstrap);
  const selectedControlSetId = useShown((s) => s.selectedControlSetId);
  const label = connectionLabel({ connected, bootstrap });
  return (
    <header className="topbar">
      <div className="desktop-brand-cluster">
        <div className="brand">
          <img src="/brand/wrenlows-icon.png" alt="" width={38} height={38} />
          <div>
            <strong>Wrenlow</strong>
            <span>Desktop</span>
          </div>
        </div>
        <span className="desktop-brand-divider" aria-hidden="true" />
        <div className="tessarine-desktop-brand">
          <span>A</span>
          <img src="/brand/tessarine-wordmark.png" alt="Tessarine" width={108} />
          <span>PRODUCT</span>
        </div>
      </div>
      <div className="top-actions">
        <span className={connected === true ? 'connection ok' : 'connection'}>{label}</span>
        {connected === true && (
          <>
            <button
              type="button"
              className="secondary"
              onClick={() => void openAccountPage(ctx, controlSetsPagePath({ bootstrap, selectedControlSetId }))}
            >
              Control Sets
            </button>
            <button type="button" className="secondary" onClick={() => void changeAccount(ctx)}>
              Switch account
            </button>
          </>
        )}
        <button type="button" className="secondary" onClick={() => void openAccountPage(ctx, '/account')}>
          Account
        </button>
      </div>
    </header>
  );
}
