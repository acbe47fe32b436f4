/** The camera's release when the page goes away, and while the page stays, whenever nothing uses it. */
import { releaseCamera, releaseCameraWhenIdle } from '../handlers/cameraRelease';
import type { ControllerContext } from '../context/context';
import { abandonStarts } from '../handlers/startGuard';
import { setTrackingFlag } from '../handlers/trackingFlag';

/**
 * Releases the camera and clears the native flag when the page goes away (no usage report on
 * this road), and when the controller is removed. Returns the function that stops listening.
 */
export function installReleaseOnPageHide(ctx: ControllerContext): () => void {
  const release = () => {
    abandonStarts(ctx);
    releaseCamera(ctx);
    // The page is going away: nothing is left to tell, and its camera is already released.
    void setTrackingFlag(ctx, false).catch(() => undefined);
  };
  const target = globalThis as Partial<Pick<Window, 'addEventListener' | 'removeEventListener'>>;
  target.addEventListener?.('pagehide', release);
  target.addEventListener?.('beforeunload', release);
  const stopIdleRelease = releaseCameraWhenIdle(ctx);
  return () => {
    target.removeEventListener?.('pagehide', release);
    target.removeEventListener?.('beforeunload', release);
    stopIdleRelease();
    release();
  };
}
