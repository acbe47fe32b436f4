/** Shown while this installation is not paired; the button stays enabled while pairing waits. */
import { connectAccount } from '../roads/account';
import { useController } from './ControllerProvider';

export function ConnectPanel() {
  const ctx = useController();
  return (
    <section className="connect-panel" aria-labelledby="connect-heading">
      <span className="eyebrow">SETUP</span>
      <h2 id="connect-heading">Connect Wrenlow.</h2>
      <p>Pair this computer with your Wrenlow account.</p>
      <button type="button" className="primary big" onClick={() => void connectAccount(ctx)}>
        Connect Wrenlow
      </button>
      <p className="muted">Your browser will open to approve this computer.</p>
    </section>
  );
}
