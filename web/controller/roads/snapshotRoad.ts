/**
 * Where each snapshot of an open session goes: the window's indicators, then the calibration
 * wizard or the dispatch of the fired gestures. The session reaches it through the context's roads.
 */
import type { EngineSnapshot } from '../../tracking/gestureEngine';
import type { ControllerContext, TrackingSessionHandle } from '../context/context';
import { failureMessage } from '../context/controlTexts';
import { dispatchFiredGestures } from '../handlers/dispatch';
import { NATIVE_FAILURE_TEXT } from '../context/dispatchRequest';
import { recordSnapshot } from '../handlers/snapshot';
import { handleCalibrationSnapshot } from './wizard';

/** The snapshot handler of one session: bookkeeping, then the wizard or the dispatch. */
export function handleSnapshot(ctx: ControllerContext, session: TrackingSessionHandle, snapshot: EngineSnapshot): void {
  if (ctx.controller.trackingSession !== session) return;
  recordSnapshot(ctx, snapshot);
  if (ctx.controller.trackingMode === 'CALIBRATION') handleCalibrationSnapshot(ctx, session, snapshot);
  else void dispatchFiredGestures(ctx, snapshot).catch((reason: unknown) => showDispatchFault(ctx, reason));
}

/** A dispatch that failed outside its native request still ends in the banner, not in silence. */
function showDispatchFault(ctx: ControllerContext, reason: unknown): void {
  if (!ctx.controller.controlActive) return;
  ctx.store.patch({ errorBanner: failureMessage(reason) ?? NATIVE_FAILURE_TEXT });
}
