/**
 * An account the web service no longer accepts (no token, or one it refused): whichever request
 * finds out, the window shows the connect panel instead of a code in the banner.
 */
import { ServiceErrorCode } from '../../service/serviceTypes';
import type { ControllerContext } from '../context/context';

const SIGNED_OUT_CODES: readonly string[] = [ServiceErrorCode.NotConnected, ServiceErrorCode.ControllerAuthExpired];

/** True for a failure that means this installation has no usable token. */
export function isSignedOut(reason: unknown): boolean {
  const text = reason instanceof Error ? reason.message : reason;
  return typeof text === 'string' && SIGNED_OUT_CODES.includes(text);
}

/** Shows the connect panel; the banner is left to what else the user should know. */
export function showSignedOut(ctx: ControllerContext): void {
  ctx.store.patch({ connected: false });
}
