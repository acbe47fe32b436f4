/** The screen-mapper shortcut: the mapper opens over the application that has the focus. */
import { errorText } from '../../shell/invoke';
import type { ControllerContext } from '../context/context';

export const CHOOSE_SET_FIRST = 'Choose a Control Set before mapping a screen area.';
export const FOCUS_TARGET_FIRST = 'Focus the target app first, then press Ctrl/⌘ + Shift + M.';
export const MAPPER_FAILED = 'Wrenlow could not open the screen mapper.';

/** Works with control on or off; every refusal or failure shows in the error banner. */
export async function openMapperForFocusedApp(ctx: ControllerContext): Promise<void> {
  const set = ctx.controller.activeControlSet;
  if (!set) {
    ctx.store.patch({ errorBanner: CHOOSE_SET_FIRST });
    return;
  }
  // A foreground window that cannot be read is no target; the banner below says what to do.
  const target = await ctx.bridge.getActiveWindowInfo().catch(() => null);
  // This program's own windows (the controller, or a mapper that has the focus) are no target.
  const appName = typeof target?.appName === 'string' ? target.appName : '';
  if (!target || appName.toLowerCase().includes('wrenlow')) {
    ctx.store.patch({ errorBanner: FOCUS_TARGET_FIRST });
    return;
  }
  try {
    await ctx.bridge.openScreenMapper(target, set.id);
  } catch (failure) {
    ctx.store.patch({ errorBanner: errorText(failure) || MAPPER_FAILED });
  }
}
