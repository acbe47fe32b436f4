/**
 * Start, stop and pause of control, and the camera and session they open and release.
 */
import type { CalibrationProfile, CameraIdentity } from '../calibration/calibrationProfile';
import type { BootstrapData } from '../service/serviceTypes';
import type { ControllerContext, TrackingSessionHandle } from './context';
import { setControlActive } from './controller';
import type { TrackingMode } from './state';

export interface OpenedTracking {
  session: TrackingSessionHandle;
  calibration: CalibrationProfile;
  camera: CameraIdentity | null;
}

/** True when control is on at the end. */
export async function startControl(_ctx: ControllerContext): Promise<boolean> {
  return false;
}

/** Opens camera and engine; fails with a user text or "CALIBRATION_REQUIRED:{camera label}". */
export async function openTracking(
  _ctx: ControllerContext,
  _mode: TrackingMode,
  _bootstrap: BootstrapData,
  _calibration: CalibrationProfile | null,
): Promise<OpenedTracking> {
  throw new Error('Could not start camera.');
}

/** Ends control or calibration and frees the camera. */
export async function stopTracking(ctx: ControllerContext, statusText = 'Camera off'): Promise<void> {
  ctx.controller.stopCounter += 1;
  releaseCamera(ctx);
  ctx.store.patch({ cameraOn: false, startupProgress: null, statusText });
  setControlActive(ctx, false);
}

export async function pauseTracking(ctx: ControllerContext): Promise<void> {
  ctx.store.patch({ errorBanner: null });
  await stopTracking(ctx, 'Wrenlow paused — camera off');
}

export async function startAndCompact(_ctx: ControllerContext): Promise<void> {}

export async function toggleTracking(ctx: ControllerContext): Promise<void> {
  if (ctx.controller.controlActive) await pauseTracking(ctx);
  else await startAndCompact(ctx);
}

/** Frees the session, the streams and the video elements. */
export function releaseCamera(ctx: ControllerContext): void {
  const { controller } = ctx;
  controller.controlActive = false;
  controller.trackingSession?.close();
  controller.trackingSession = null;
  controller.trackingMode = null;
  ctx.camera.stopStream(controller.cameraStream);
  controller.cameraStream = null;
}

export function quickCentre(_ctx: ControllerContext): void {}

/** Releases the camera when the page goes away; returns the function that stops listening. */
export function installReleaseOnPageHide(_ctx: ControllerContext): () => void {
  return () => {};
}
