/**
 * The host's tracking flag. Every road sets it through here, so that a start overtaken while its
 * "true" was on the way can put back what the page wants now: false after a stop, true when a
 * later start has already turned control on again.
 */
import type { ControllerContext } from '../context/context';

export function setTrackingFlag(ctx: ControllerContext, active: boolean): Promise<void> {
  ctx.controller.trackingFlagWanted = active;
  return ctx.bridge.setTrackingActive(active);
}

/** Sends the value the page last asked for once more, whatever came through in between. */
export function resendTrackingFlag(ctx: ControllerContext): Promise<void> {
  return ctx.bridge.setTrackingActive(ctx.controller.trackingFlagWanted);
}
