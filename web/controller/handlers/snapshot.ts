/** What every engine snapshot and the session's diagnostics update in the window, in any mode. */
import type { EngineSnapshot } from '../../tracking/gestureEngine';
import type { TrackingDiagnostics } from '../../tracking/trackingSession';
import type { ControllerContext } from '../context/context';

/** Runs first for each snapshot, before the calibration or dispatch branch. */
export function recordSnapshot(ctx: ControllerContext, snapshot: EngineSnapshot): void {
  ctx.store.patch({
    engineFps: snapshot.fps,
    facePresent: snapshot.features.facePresent,
    handPresent: snapshot.features.handPresent,
  });
}

export function recordDiagnostics(ctx: ControllerContext, diagnostics: TrackingDiagnostics): void {
  ctx.store.patch({ faceDelegate: diagnostics.faceDelegate });
}
