/** The checkbox "Launch Wrenlow when this computer starts". */
import type { ControllerContext } from './context';

/** Flips the login entry; the box follows only when the host did it, and a refusal shows nothing. */
export async function toggleLaunchAtLogin(ctx: ControllerContext): Promise<void> {
  const enable = !ctx.store.get().launchAtLogin;
  try {
    if (enable) await ctx.launchAtLogin.enable();
    else await ctx.launchAtLogin.disable();
  } catch {
    return;
  }
  ctx.store.patch({ launchAtLogin: enable });
}
