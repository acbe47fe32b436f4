import { createHash, webcrypto } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import {
  cameraConstraints,
  cameraKeyOfEntry,
  identifyCamera,
  listCameras,
  openCamera,
  stopStream,
  visionAssetPaths,
  type CameraVideoElement,
} from './camera';
import { computeCameraKey, fnv1a32Hex } from './cameraKey';

const DENIED =
  'Camera permission was denied. Allow camera access for Wrenlow, then try again. Video stays on this device.';
const NOT_FOUND = 'The selected camera could not be found. Choose another camera or reconnect it, then try again.';
const BUSY = 'The camera is busy or unavailable. Close other apps using it, then try again.';

interface FakeTrack {
  kind: 'video' | 'audio';
  label: string;
  settings: MediaTrackSettings;
  stop: ReturnType<typeof vi.fn>;
  getSettings(): MediaTrackSettings;
}

function track(kind: FakeTrack['kind'], label = '', settings: MediaTrackSettings = {}): FakeTrack {
  return { kind, label, settings, stop: vi.fn(), getSettings: () => settings };
}

function stream(...tracks: FakeTrack[]): MediaStream & { tracks: FakeTrack[] } {
  return {
    tracks,
    getTracks: () => tracks,
    getVideoTracks: () => tracks.filter((t) => t.kind === 'video'),
  } as unknown as MediaStream & { tracks: FakeTrack[] };
}

function videoElement(play: () => Promise<void> = async () => {}): CameraVideoElement {
  return { srcObject: null, muted: false, playsInline: false, play: vi.fn(play) };
}

const refusal = (name?: string): Error => Object.assign(new Error('refused'), name === undefined ? {} : { name });

const sha256Key = (source: string): string =>
  'cam_' + createHash('sha256').update(source, 'utf8').digest('base64url').slice(0, 32);

describe('computeCameraKey', () => {
  it('hashes "deviceId|label" with SHA-256 into cam_ and 32 base64url characters', async () => {
    const key = await computeCameraKey('3f1c-device', 'Integrated Webcam', webcrypto.subtle);
    expect(key).toBe(sha256Key('3f1c-device|Integrated Webcam'));
    expect(key).toMatch(/^cam_[A-Za-z0-9_-]{32}$/);
  });

  it('hashes "unknown|Camera" for an empty device identifier and label', async () => {
    expect(await computeCameraKey('', '', webcrypto.subtle)).toBe(sha256Key('unknown|Camera'));
    expect(await computeCameraKey('', undefined, null)).toBe('cam_' + fnv1a32Hex('unknown|Camera'));
  });

  it('gives the same key for the same camera and another for another label', async () => {
    const first = await computeCameraKey('dev', 'Front', webcrypto.subtle);
    expect(await computeCameraKey('dev', 'Front', webcrypto.subtle)).toBe(first);
    expect(await computeCameraKey('dev', 'Back', webcrypto.subtle)).not.toBe(first);
  });

  it('digests the UTF-8 bytes of a non-ASCII label', async () => {
    const label = 'Kamera Übersicht 📷';
    expect(await computeCameraKey('cam-1', label, webcrypto.subtle)).toBe(sha256Key(`cam-1|${label}`));
  });

  it('without SHA-256 falls back to cam_ and 8 hex digits of FNV-1a over UTF-16 code units', async () => {
    expect(await computeCameraKey('unknown', 'Camera', null)).toBe('cam_db9c8010');
    // Code units, not bytes: over the UTF-8 bytes this label would give 14e556b5.
    expect(await computeCameraKey('cam-1', 'Kamera Übersicht 📷', null)).toBe('cam_e22ed091');
  });

  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
  ])('FNV-1a of %j is %s', (text, hash) => {
    expect(fnv1a32Hex(text)).toBe(hash);
  });
});

describe('openCamera', () => {
  it('fails when the browser has no media capture', async () => {
    await expect(openCamera(videoElement(), {}, undefined)).rejects.toThrow(
      'Camera access is not supported in this browser.',
    );
  });

  it('asks for the selected device exactly, without audio, 1280 x 720 ideally, at most 30 frames', () => {
    expect(cameraConstraints({ deviceId: 'dev-2' })).toEqual({
      audio: false,
      video: {
        deviceId: { exact: 'dev-2' },
        width: { ideal: 1280 },
        height: { ideal: 720 },
        frameRate: { ideal: 30, max: 30 },
      },
    });
  });

  it('asks for the facing mode when no device is chosen', () => {
    expect(cameraConstraints({}).video).toMatchObject({ facingMode: 'user' });
    expect(cameraConstraints({ facingMode: 'environment', width: 640, height: 480, frameRate: 15 }).video).toEqual({
      facingMode: 'environment',
      width: { ideal: 640 },
      height: { ideal: 480 },
      frameRate: { ideal: 15, max: 30 },
    });
  });

  it('attaches the stream muted and inline, plays it and returns it', async () => {
    const opened = stream(track('video', 'Cam'));
    const getUserMedia = vi.fn(async () => opened);
    const video = videoElement();
    expect(await openCamera(video, { deviceId: 'dev-1' }, { getUserMedia })).toBe(opened);
    expect(getUserMedia).toHaveBeenCalledWith(cameraConstraints({ deviceId: 'dev-1' }));
    expect(video).toMatchObject({ srcObject: opened, muted: true, playsInline: true });
    expect(video.play).toHaveBeenCalledOnce();
  });

  it.each([
    ['NotAllowedError', DENIED],
    ['SecurityError', DENIED],
    ['NotFoundError', NOT_FOUND],
    ['DevicesNotFoundError', NOT_FOUND],
    ['OverconstrainedError', NOT_FOUND],
    ['NotReadableError', BUSY],
    ['TrackStartError', BUSY],
  ])('turns a refusal named %s into its user text', async (name, text) => {
    const video = videoElement();
    const getUserMedia = vi.fn(async () => Promise.reject(refusal(name)));
    await expect(openCamera(video, {}, { getUserMedia })).rejects.toThrow(text);
    expect(video.srcObject).toBeNull();
  });

  it.each([
    ['another name', refusal('AbortError')],
    ['no name', { message: 'odd' }],
    ['a plain text', 'broken'],
  ])('passes a refusal with %s on unchanged', async (_name, error) => {
    const getUserMedia = vi.fn(async () => Promise.reject(error));
    await expect(openCamera(videoElement(), {}, { getUserMedia })).rejects.toBe(error);
  });

  it('stops the tracks and detaches the stream when playback fails, passing the playback error on', async () => {
    const opened = stream(track('video'), track('audio'));
    const playError = new Error('play() was interrupted');
    const video = videoElement(async () => Promise.reject(playError));
    await expect(openCamera(video, {}, { getUserMedia: async () => opened })).rejects.toBe(playError);
    expect(opened.tracks.every((t) => t.stop.mock.calls.length === 1)).toBe(true);
    expect(video.srcObject).toBeNull();
  });
});

describe('listCameras', () => {
  const device = (kind: MediaDeviceKind, deviceId: string, label = ''): MediaDeviceInfo =>
    ({ kind, deviceId, label, groupId: '' }) as MediaDeviceInfo;

  it('is empty without device listing', async () => {
    expect(await listCameras(undefined)).toEqual([]);
  });

  it('lists video inputs in order, naming unlabelled ones by their position among them', async () => {
    const enumerateDevices = async () => [
      device('audioinput', 'mic'),
      device('videoinput', 'a'),
      device('videoinput', 'b'),
      device('audiooutput', 'spk'),
      device('videoinput', 'c', 'USB Camera'),
    ];
    expect(await listCameras({ enumerateDevices })).toEqual([
      { deviceId: 'a', label: 'Camera 1', keyLabel: 'Camera' },
      { deviceId: 'b', label: 'Camera 2', keyLabel: 'Camera' },
      { deviceId: 'c', label: 'USB Camera', keyLabel: 'USB Camera' },
    ]);
  });

  it.each([
    ['an unlabelled camera', ''],
    ['a labelled camera', 'USB Camera'],
  ])('keys %s exactly as identifyCamera keys its stream', async (_name, label) => {
    const [entry] = await listCameras({ enumerateDevices: async () => [device('videoinput', 'dev-3', label)] });
    const running = await identifyCamera(stream(track('video', label, { deviceId: 'dev-3' })));
    expect(await cameraKeyOfEntry(entry)).toBe(running.key);
  });

  it('passes a failure of the listing on', async () => {
    const failure = new Error('enumerate failed');
    await expect(listCameras({ enumerateDevices: async () => Promise.reject(failure) })).rejects.toBe(failure);
  });
});

describe('identifyCamera', () => {
  it('reads the device, label and facing mode of the first video track and keys them', async () => {
    const running = stream(
      track('audio', 'Mic'),
      track('video', 'USB Camera', { deviceId: 'dev-9', facingMode: 'environment' }),
    );
    expect(await identifyCamera(running)).toEqual({
      key: await computeCameraKey('dev-9', 'USB Camera'),
      label: 'USB Camera',
      facingMode: 'environment',
      deviceId: 'dev-9',
    });
  });

  it.each([
    [{ facingMode: 'left' }, 'unknown'],
    [{}, 'unknown'],
    [{ facingMode: 'user' }, 'user'],
  ])('with settings %j reports the facing mode %s', async (settings, facingMode) => {
    expect((await identifyCamera(stream(track('video', 'Cam', settings)))).facingMode).toBe(facingMode);
  });

  it('names an unlabelled camera "Camera" and keys a missing device identifier as empty', async () => {
    const identity = await identifyCamera(stream(track('video')));
    expect(identity).toMatchObject({ label: 'Camera', deviceId: '' });
    expect(identity.key).toBe(await computeCameraKey('', 'Camera'));
  });

  it('fails when the stream has no video track', async () => {
    await expect(identifyCamera(stream(track('audio')))).rejects.toThrow(
      'Wrenlow could not identify the active camera.',
    );
  });
});

describe('stopStream and visionAssetPaths', () => {
  it('stops every track, and does nothing without a stream', () => {
    const running = stream(track('video'), track('audio'));
    stopStream(running);
    expect(running.tracks.map((t) => t.stop.mock.calls.length)).toEqual([1, 1]);
    expect(() => stopStream(null)).not.toThrow();
  });

  it.each(['/wrenlow-vision', '/wrenlow-vision/'])('derives the four locations from %s', (folder) => {
    expect(visionAssetPaths(folder)).toEqual({
      wasmRoot: '/wrenlow-vision/wasm',
      faceModelUrl: '/wrenlow-vision/models/face_landmarker.task',
      handModelUrl: '/wrenlow-vision/models/hand_landmarker.task',
      manifestUrl: '/wrenlow-vision/asset-manifest.json',
    });
    expect(visionAssetPaths()).toEqual(visionAssetPaths(folder));
  });
});
