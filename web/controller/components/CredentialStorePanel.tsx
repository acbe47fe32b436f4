/**
 * In place of the empty body of a window whose first load failed because the credential store
 * cannot be used: what is wrong and what to do. The banner keeps the host's own text.
 */
import { errorBannerLine } from '../context/windowTexts';
import { useShown } from './ControllerProvider';

export function CredentialStorePanel() {
  const connected = useShown((s) => s.connected);
  const errorBanner = useShown((s) => s.errorBanner);
  const help = errorBanner === null ? undefined : errorBannerLine(errorBanner).help;
  if (connected !== null || !help) return null;
  return (
    <section className="connect-panel credential-store-panel" aria-labelledby="credential-store-heading">
      <span className="eyebrow">SETUP</span>
      <h2 id="credential-store-heading">Wrenlow needs a secure credential store.</h2>
      <p>{help}</p>
      <p className="muted">The desktop's own message is in the banner below.</p>
    </section>
  );
}
