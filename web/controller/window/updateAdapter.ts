/** The controller context seen as the context of the update handlers. */
import type { ControllerContext } from '../context/context';
import { setCompactMode } from '../handlers/compact';
import { startUnderWay } from '../roads/controlStart';
import { setInstallingUpdate } from '../context/controller';
import { stopTracking } from '../roads/trackingStop';
import type { UpdateContext } from '../roads/updates';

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
