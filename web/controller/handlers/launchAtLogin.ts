/** The checkbox "Launch Wrenlow when this computer starts". */
import { errorText } from '../../shell/invoke';
import type { ControllerContext } from '../context/context';

export const LAUNCH_AT_LOGIN_FAILED_TEXT = 'Wrenlow could not change whether it starts when you log in.';

/** Flips the login entry; the box follows only when the host did it, and a refusal shows the host's text. */
export async function toggleLaunchAtLogin(ctx: ControllerContext): Promise<void> {
  const enable = !ctx.store.get().launchAtLogin;
  try {
    if (enable) await ctx.launchAtLogin.enable();
    else await ctx.launchAtLogin.disable();
  } catch (reason) {
    ctx.store.patch({ errorBanner: errorText(reason).trim() || LAUNCH_AT_LOGIN_FAILED_TEXT });
    return;
  }
  ctx.store.patch({ launchAtLogin: enable });
}
