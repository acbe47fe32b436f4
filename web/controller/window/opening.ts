/**
 * What happens when the controller window opens, and what is undone when it goes away: the
 * account data, the platform, the launch-at-login answer, shortcuts and host events, update
 * timers, and the self-check each time the window becomes connected.
 */
import { loadBootstrap } from '../roads/account';
import type { ControllerContext } from '../context/context';
import { installCameraChoice } from '../handlers/calibrationChoice';
import { installDispatchWatchers } from '../handlers/dispatch';
import { installShortcutsAndEvents } from './hostEvents';
import { installReleaseOnPageHide } from '../roads/pageHideRelease';
import { runTrackingSelfCheck } from '../handlers/selfCheck';
import { watch } from '../context/store';
import { updateContextOf } from './updateAdapter';
import { startUpdateTimers } from '../roads/updates';

/**
 * Starts the opening steps in their order without letting one wait for another, so a slow account
 * load holds up neither the platform answer nor the shortcuts. Returns the function that undoes it.
 */
export function openControllerWindow(ctx: ControllerContext): () => void {
  let open = true;
  const stopWatching = watch(
    ctx.store,
    (state) => state.connected,
    (connected) => {
      if (open && connected === true) void runTrackingSelfCheck(ctx);
    },
  );

  const undoCameraChoice = installCameraChoice(ctx);
  const undoDispatchWatchers = installDispatchWatchers(ctx);
  void loadBootstrap(ctx);
  ctx.bridge.getDesktopPlatform().then(
    (platform) => {
      if (open && typeof platform === 'string') ctx.store.patch({ platform });
    },
    () => undefined,
  );
  ctx.launchAtLogin.isEnabled().then(
    (enabled) => {
      if (open) ctx.store.patch({ launchAtLogin: enabled === true });
    },
    () => undefined,
  );
  const undoShortcuts = installShortcutsAndEvents(ctx);
  const stopUpdates = startUpdateTimers(updateContextOf(ctx));
  const undoPageHide = installReleaseOnPageHide(ctx);

  return () => {
    open = false;
    stopWatching();
    undoShortcuts();
    stopUpdates();
    undoPageHide();
    undoDispatchWatchers();
    undoCameraChoice();
  };
}
