/** The controller context seen as the context of the update handlers. */
import type { ControllerContext } from './context';
import { setCompactMode } from './compact';
import { startUnderWay } from './controlStart';
import { setInstallingUpdate } from './controller';
import { stopTracking } from './trackingStop';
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
