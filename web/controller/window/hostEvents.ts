/** Global shortcuts, host events and the exit answer of the controller window. */
import type { ControllerContext } from '../context/context';
import { setCompactMode } from '../handlers/compact';
import { loadBootstrap } from '../roads/account';
import { releaseCamera } from '../handlers/cameraRelease';
import { startAndCompact } from '../roads/controlStart';
import { abandonStarts } from '../handlers/startGuard';
import { setTrackingFlag } from '../handlers/trackingFlag';
import { pauseTracking } from '../roads/trackingStop';
import { openMapperForFocusedApp } from '../handlers/mapperShortcut';
import { bindShortcutsAndEvents, installExitAnswer, type HostEventShell } from './shortcutsAndEvents';

function shellOf(ctx: ControllerContext): HostEventShell {
  return {
    register: (shortcut, handler) => ctx.shortcuts.register(shortcut, handler),
    unregister: (shortcut) => ctx.shortcuts.unregister(shortcut),
    listen: (event, handler) => ctx.events.listen(event, handler),
  };
}

/**
 * Registers the two shortcuts, the six host-event listeners and, apart from them, the exit
 * answer; returns the function that undoes all of it.
 */
export function installShortcutsAndEvents(ctx: ControllerContext): () => void {
  const shell = shellOf(ctx);
  const installation = bindShortcutsAndEvents(shell, {
    controlActive: () => ctx.controller.controlActive,
    compact: () => ctx.controller.compact,
    pauseTracking: () => pauseTracking(ctx),
    startAndCompact: () => startAndCompact(ctx),
    openMapperForFocusedApp: () => openMapperForFocusedApp(ctx),
    setCompactMode: (compact) => setCompactMode(ctx, compact),
    loadBootstrap: () => loadBootstrap(ctx),
  });
  const exit = installExitAnswer(shell, () => answerPrepareExit(ctx));
  return () => {
    installation.teardown();
    exit.teardown();
  };
}

/**
 * The page's side of the exit, at most once per page: abandon any start under way, free the
 * camera, clear the native flag and ask the host to quit. Nothing waits on the network, and no failure stops the next step; the
 * host ends the program by itself 1.2 s after raising the event if this never gets through.
 */
export async function answerPrepareExit(ctx: ControllerContext): Promise<void> {
  if (ctx.controller.exitAnswered) return;
  ctx.controller.exitAnswered = true;
  try {
    abandonStarts(ctx);
    releaseCamera(ctx);
  } catch {
    // The exit goes on whatever the camera does.
  }
  // Neither failure stops the exit: the host ends the program by itself 1.2 s after the event.
  await setTrackingFlag(ctx, false).catch(() => undefined);
  await ctx.bridge.quitApp().catch(() => undefined);
}
