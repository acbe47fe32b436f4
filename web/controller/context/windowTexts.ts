/** The texts the window chooses from its state: the error banner line and the permission text. */
import { CALIBRATION_REQUIRED_PREFIX, ServiceErrorCode } from '../../service/serviceTypes';

export const ERROR_BANNER_HEADING = "Wrenlow couldn't complete that action.";
export const TERMS_TEXT = 'Updated Terms & Conditions must be accepted before Wrenlow can run.';
export const TERMS_ACCEPT_PAGE = '/terms/accept';

/** How the host's credential commands begin their text when the store cannot be used at all. */
export const CREDENTIAL_STORE_UNAVAILABLE_PREFIX = 'Secure credential store unavailable: ';
export const CREDENTIAL_STORE_HELP =
  "Wrenlow keeps its account credential in the desktop's Secret Service. Start a Secret Service provider " +
  'such as gnome-keyring in this desktop session, unlock it, then start Wrenlow again.';

export interface BannerLine {
  line: string;
  /** The banner offers "Review terms". */
  reviewTerms: boolean;
  /** What the user can do about it, shown under the line. */
  help?: string;
}

export function errorBannerLine(errorBanner: string): BannerLine {
  if (errorBanner === ServiceErrorCode.TermsAcceptanceRequired) return { line: TERMS_TEXT, reviewTerms: true };
  if (errorBanner.startsWith(CALIBRATION_REQUIRED_PREFIX)) {
    return { line: errorBanner.slice(CALIBRATION_REQUIRED_PREFIX.length), reviewTerms: false };
  }
  // The store's text may come wrapped in another one (a pairing that could not keep its token).
  if (errorBanner.includes(CREDENTIAL_STORE_UNAVAILABLE_PREFIX)) {
    return { line: errorBanner, reviewTerms: false, help: CREDENTIAL_STORE_HELP };
  }
  return { line: errorBanner, reviewTerms: false };
}

const PERMISSION_TEXTS: Readonly<Record<string, string>> = {
  macos: 'macOS may ask for Accessibility permission before Wrenlow can send keyboard or mouse input.',
  windows:
    'Windows normally allows Wrenlow to control apps running at the same permission level. Apps running as Administrator may block input from a normal Wrenlow process.',
};
const GENERIC_PERMISSION_TEXT = 'Desktop input support depends on your window system and desktop environment.';

export function permissionText(platform: string): string {
  return Object.hasOwn(PERMISSION_TEXTS, platform) ? PERMISSION_TEXTS[platform] : GENERIC_PERMISSION_TEXT;
}
