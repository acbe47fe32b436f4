/** The controller context seen as the context of the update handlers. */
import type { ControllerContext } from './context';
import { startUnderWay, stopTracking } from './control';
import { setCompactMode } from './compact';
import { setInstallingUpdate } from './controller';
import type { UpdateContext } from './updates';

export function updateContextOf(ctx: ControllerContext): UpdateContext {
  return {
    store: ctx.store,
    instants: ctx.controller,
    setInstallingUpdate: (value) => setInstallingUpdate(ctx, value),
    leaveCompactMode: () => setCompactMode(ctx, false),
    bridge: ctx.bridge,
    stopTracking: (statusText) => stopTracking(ctx, statusText),
    startUnderWay: () => startUnderWay(ctx),
    timers: ctx.timers,
    random: () => ctx.random(),
  };
}
