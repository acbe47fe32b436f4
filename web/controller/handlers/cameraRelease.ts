/**
 * The release of the camera: the session, every distinct stream and both video elements, on a
 * stop and whenever nothing uses the camera any more.
 */
import type { ControllerContext } from '../context/context';
import { watch } from '../context/store';

type MediaHolder = Pick<HTMLVideoElement, 'srcObject'> &
  Partial<Pick<HTMLVideoElement, 'pause' | 'load' | 'removeAttribute'>>;

function heldStream(video: MediaHolder | null): MediaStream | null {
  const source = video?.srcObject as MediaStream | null | undefined;
  return source && typeof (source as { getTracks?: unknown }).getTracks === 'function' ? source : null;
}

/** True while the camera stream or a video source is still held. */
export function holdsCamera(ctx: ControllerContext): boolean {
  const { controller } = ctx;
  return Boolean(controller.cameraStream || controller.trackingVideo?.srcObject || controller.previewVideo?.srcObject);
}

/** Frees the session, the streams and the video elements. */
export function releaseCamera(ctx: ControllerContext): void {
  const { controller } = ctx;
  controller.controlActive = false;
  const session = controller.trackingSession;
  controller.trackingSession = null;
  controller.trackingMode = null;
  try {
    session?.close();
  } catch {
    // The camera is released below whatever the session does.
  }
  ctx.store.patch({ runningCamera: null });
  const videos = [controller.trackingVideo, controller.previewVideo].filter((v): v is HTMLVideoElement => v !== null);
  for (const video of videos) {
    try {
      video.pause?.();
    } catch {
      // Pausing is only a courtesy; the tracks are stopped next.
    }
  }
  const streams = new Set<MediaStream>();
  if (controller.cameraStream) streams.add(controller.cameraStream);
  for (const video of videos) {
    const stream = heldStream(video);
    if (stream) streams.add(stream);
  }
  for (const stream of streams) ctx.camera.stopStream(stream);
  controller.cameraStream = null;
  for (const video of videos as MediaHolder[]) {
    video.srcObject = null;
    try {
      video.removeAttribute?.('src');
      video.load?.();
    } catch {
      // A video element that cannot reload holds no stream any more.
    }
  }
}

/**
 * Releases the camera whenever nothing uses it: camera off, control off, no calibration and no
 * start under way, while a stream is still held. Returns the function that stops watching.
 */
export function releaseCameraWhenIdle(ctx: ControllerContext): () => void {
  return watch(
    ctx.store,
    (s) => `${s.cameraOn}|${s.controlActive}|${s.calibrating}|${s.startupProgress === null}`,
    () => {
      const s = ctx.store.get();
      if (!s.cameraOn && !s.controlActive && !s.calibrating && s.startupProgress === null && holdsCamera(ctx)) {
        releaseCamera(ctx);
      }
    },
  );
}
