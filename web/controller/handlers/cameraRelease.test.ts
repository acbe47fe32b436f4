import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { releaseCamera } from './cameraRelease';
import { callNames } from '../testing/fakeContext';
import { fakeStream, startableContext } from '../testing/startableContext';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-05-01T10:00:00Z'));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('releaseCamera', () => {
  it('stops each distinct stream of the session and both videos once and clears the videos', async () => {
    const { ctx } = startableContext();
    const other = fakeStream();
    const own = fakeStream();
    const video = (stream: MediaStream) =>
      ({ srcObject: stream, pause: vi.fn(), load: vi.fn(), removeAttribute: vi.fn() }) as unknown as HTMLVideoElement;
    ctx.controller.cameraStream = own.stream;
    ctx.controller.trackingVideo = video(own.stream);
    ctx.controller.previewVideo = video(other.stream);
    releaseCamera(ctx);
    expect([own.track.readyState, other.track.readyState]).toEqual(['ended', 'ended']);
    expect(callNames(ctx, 'camera.stopStream')).toHaveLength(2);
    expect(ctx.controller.trackingVideo?.srcObject).toBeNull();
    expect(ctx.controller.previewVideo?.srcObject).toBeNull();
  });
});
