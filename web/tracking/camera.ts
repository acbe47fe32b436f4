/**
 * The page's camera access: opening the chosen camera into a video element with fixed capture
 * constraints, the platform's refusals turned into user texts, the camera list and the identity
 * of the camera behind a running stream.
 */
import { computeCameraKey } from './cameraKey';

export { computeCameraKey } from './cameraKey';
export { visionAssetPaths } from './visionAssets';

export type CameraFacingMode = 'user' | 'environment' | 'unknown';

/** A camera as calibrations are stored under it: `key` is the camera key, `label` is for display. */
export interface CameraIdentity {
  key: string;
  label: string;
  facingMode: CameraFacingMode;
}

export interface CameraListEntry {
  deviceId: string;
  /** What the page shows: the device's label, or "Camera N" by its position when it has none. */
  label: string;
  /**
   * The label the camera key is computed from: the device's own label, or "Camera" when it has
   * none, exactly as `identifyCamera` names the running camera. The position-based display name
   * must not reach the key: the same camera would be filed under two keys.
   */
  keyLabel?: string;
}

/** The label an unlabelled camera's key is computed from, in the list and for a running stream. */
export const UNLABELLED_CAMERA_KEY_LABEL = 'Camera';

/** The camera key of a listed camera: the same key `identifyCamera` gives its stream. */
export function cameraKeyOfEntry(entry: Readonly<CameraListEntry>): Promise<string> {
  return computeCameraKey(entry.deviceId, entry.keyLabel ?? entry.label);
}

export type RunningCamera = CameraIdentity & { deviceId: string };

export interface OpenCameraOptions {
  deviceId?: string;
  facingMode?: string;
  width?: number;
  height?: number;
  frameRate?: number;
}

/** What `openCamera` needs of the video element. */
export type CameraVideoElement = Pick<HTMLVideoElement, 'srcObject' | 'muted' | 'playsInline' | 'play'>;

export const CAMERA_UNSUPPORTED_TEXT = 'Camera access is not supported in this browser.';
export const CAMERA_DENIED_TEXT =
  'Camera permission was denied. Allow camera access for Wrenlow, then try again. Video stays on this device.';
export const CAMERA_NOT_FOUND_TEXT =
  'The selected camera could not be found. Choose another camera or reconnect it, then try again.';
export const CAMERA_BUSY_TEXT = 'The camera is busy or unavailable. Close other apps using it, then try again.';
export const CAMERA_UNIDENTIFIED_TEXT = 'Wrenlow could not identify the active camera.';

const MAX_FRAME_RATE = 30;

const REFUSAL_TEXTS: Readonly<Record<string, string>> = {
  NotAllowedError: CAMERA_DENIED_TEXT,
  SecurityError: CAMERA_DENIED_TEXT,
  NotFoundError: CAMERA_NOT_FOUND_TEXT,
  DevicesNotFoundError: CAMERA_NOT_FOUND_TEXT,
  OverconstrainedError: CAMERA_NOT_FOUND_TEXT,
  NotReadableError: CAMERA_BUSY_TEXT,
  TrackStartError: CAMERA_BUSY_TEXT,
};

function defaultMediaDevices(): MediaDevices | undefined {
  return globalThis.navigator?.mediaDevices;
}

/** The user text for a refused camera request, or the refusal itself when it has none. */
function describeRefusal(error: unknown): unknown {
  const name = typeof error === 'object' && error !== null ? (error as { name?: unknown }).name : undefined;
  const text = typeof name === 'string' ? REFUSAL_TEXTS[name] : undefined;
  return text ? new Error(text, { cause: error }) : error;
}

export function cameraConstraints(options: OpenCameraOptions = {}): MediaStreamConstraints {
  const video: MediaTrackConstraints = {
    width: { ideal: options.width ?? 1280 },
    height: { ideal: options.height ?? 720 },
    frameRate: { ideal: options.frameRate ?? 30, max: MAX_FRAME_RATE },
  };
  if (options.deviceId) video.deviceId = { exact: options.deviceId };
  else video.facingMode = options.facingMode ?? 'user';
  return { audio: false, video };
}

export async function openCamera(
  video: CameraVideoElement,
  options: OpenCameraOptions = {},
  mediaDevices: Pick<MediaDevices, 'getUserMedia'> | undefined = defaultMediaDevices(),
): Promise<MediaStream> {
  if (!mediaDevices?.getUserMedia) throw new Error(CAMERA_UNSUPPORTED_TEXT);
  let stream: MediaStream;
  try {
    stream = await mediaDevices.getUserMedia(cameraConstraints(options));
  } catch (error) {
    throw describeRefusal(error);
  }
  video.srcObject = stream;
  video.muted = true;
  video.playsInline = true;
  try {
    await video.play();
  } catch (error) {
    // A stream that cannot be shown must not keep the camera light on.
    stopStream(stream);
    video.srcObject = null;
    throw error;
  }
  return stream;
}

export async function listCameras(
  mediaDevices: Pick<MediaDevices, 'enumerateDevices'> | undefined = defaultMediaDevices(),
): Promise<CameraListEntry[]> {
  if (!mediaDevices?.enumerateDevices) return [];
  const devices = await mediaDevices.enumerateDevices();
  return devices
    .filter((device) => device.kind === 'videoinput')
    .map((device, index) => ({
      deviceId: device.deviceId,
      label: device.label || `Camera ${index + 1}`,
      keyLabel: device.label || UNLABELLED_CAMERA_KEY_LABEL,
    }));
}

export async function identifyCamera(stream: Pick<MediaStream, 'getVideoTracks'>): Promise<RunningCamera> {
  const [track] = stream.getVideoTracks();
  if (!track) throw new Error(CAMERA_UNIDENTIFIED_TEXT);
  const settings = track.getSettings?.() ?? {};
  const deviceId = settings.deviceId ?? '';
  const label = track.label || UNLABELLED_CAMERA_KEY_LABEL;
  const facingMode =
    settings.facingMode === 'user' || settings.facingMode === 'environment' ? settings.facingMode : 'unknown';
  return { key: await computeCameraKey(deviceId, label), label, facingMode, deviceId };
}

export function stopStream(stream: Pick<MediaStream, 'getTracks'> | null | undefined): void {
  if (!stream) return;
  for (const track of stream.getTracks()) track.stop();
}
