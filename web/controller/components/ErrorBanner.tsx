/** The error banner of the full view, also shown while not connected. */
import { openAccountPage } from '../roads/account';
import { ERROR_BANNER_HEADING, errorBannerLine, TERMS_ACCEPT_PAGE } from '../context/windowTexts';
import { useController, useShown } from './ControllerProvider';

export function ErrorBanner() {
  const ctx = useController();
  const errorBanner = useShown((s) => s.errorBanner);
  // Before the first load the credential store panel says what to do; the banner need not.
  const panelShown = useShown((s) => s.connected === null);
  if (errorBanner === null) return null;
  const { line, reviewTerms, help } = errorBannerLine(errorBanner);
  return (
    <div className="error-banner" role="alert">
      <strong>{ERROR_BANNER_HEADING}</strong>
      <span>{line}</span>
      {help && !panelShown && <span className="error-help">{help}</span>}
      {reviewTerms && (
        <button type="button" onClick={() => void openAccountPage(ctx, TERMS_ACCEPT_PAGE)}>
          Review terms
        </button>
      )}
    </div>
  );
}
