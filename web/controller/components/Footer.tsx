/** Contact, terms and the version. */
import { openAccountPage } from '../roads/account';
import { APP_VERSION } from '../context/version';
import { useController } from './ControllerProvider';

export function Footer() {
  const ctx = useController();
  return (
    <footer>
      <button type="button" onClick={() => void openAccountPage(ctx, '/support')}>
        Contact us
      </button>
      <span aria-hidden="true">·</span>
      <button type="button" onClick={() => void openAccountPage(ctx, '/terms')}>
        Terms & Conditions
      </button>
      <span aria-hidden="true">·</span>
      <span>v{APP_VERSION}</span>
    </footer>
  );
}
