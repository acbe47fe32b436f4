/**
 * The tracking self-check: loads the vision runtime and both models once, without a camera, so the
 * window can tell before any start whether tracking will work here.
 */
import { visionAssetPaths } from '../../tracking/visionAssets';
import type { ControllerContext, TrackingSessionHandle } from '../context/context';
import { recordDiagnostics } from './snapshot';
import { beginSelfCheck, reportSelfCheck } from './trackingCheck';

export const SELF_CHECK_FAILED_TEXT = 'Wrenlow could not verify its local tracking engine.';

export async function runTrackingSelfCheck(ctx: ControllerContext): Promise<void> {
  const video = ctx.controller.trackingVideo;
  if (!video) return;
  // An open session is itself the check: its own engine load reports (see trackingCheck.ts).
  if (ctx.controller.trackingSession) return;
  const isLatest = beginSelfCheck(ctx);
  ctx.store.patch({ trackingCheck: 'CHECKING', errorBanner: null });
  let session: TrackingSessionHandle | undefined;
  try {
    session = ctx.tracking.createSession(video, {
      assets: visionAssetPaths(),
      targetFps: 10,
      handFps: 5,
      engine: { enabledGestures: [] },
      checkOnly: true,
      onSnapshot: () => {},
      onDiagnostics: (diagnostics) => {
        if (isLatest()) recordDiagnostics(ctx, diagnostics);
      },
    });
    await session.initialize();
    if (isLatest()) reportSelfCheck(ctx, { trackingCheck: 'READY' });
  } catch (reason) {
    const message = reason instanceof Error && reason.message ? reason.message : SELF_CHECK_FAILED_TEXT;
    if (isLatest()) reportSelfCheck(ctx, { trackingCheck: 'ERROR', errorBanner: message });
  } finally {
    try {
      session?.close();
    } catch {
      // The check's outcome stands; a failing close has nothing left to give back.
    }
  }
}
