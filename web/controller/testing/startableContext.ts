/** A controller context whose start of control succeeds, and what the start and stop tests read of it. */
import type { CalibrationProfile } from '../../calibration/calibrationProfile';
import { completeRecord } from '../../calibration/testing/fixtures';
import { action, binding, controlSet } from '../../controls/testing/fixtures';
import type { BootstrapData, UsageReport } from '../../service/serviceTypes';
import { createFakeContext, type FakeContext } from './fakeContext';

export const CAMERA = { key: 'camera-key', label: 'Camera', facingMode: 'unknown' as const };

export function calibrationFor(camera = CAMERA): CalibrationProfile {
  const record = completeRecord(13);
  record.camera = { ...camera };
  return record;
}

export function bootstrap(): BootstrapData {
  const set = controlSet([binding('head_tilt_left', [action('KEYBOARD_CHORD', 0, { keys: ['1'] })])], [], 'set-a');
  return {
    protocol: { version: 1, minSupported: 1 },
    account: { email: 'a@example.test' },
    device: { id: 'device-1' },
    profile: set,
    profiles: [set],
    calibrations: [],
    gestures: [{ key: 'head_tilt_left', displayName: 'Head Tilt Left', globallyEnabled: true }],
  };
}

interface FakeTrack {
  readyState: 'live' | 'ended';
  stop(): void;
}

export function fakeStream() {
  const track: FakeTrack = {
    readyState: 'live',
    stop() {
      track.readyState = 'ended';
    },
  };
  return { track, stream: { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream };
}

/** A context whose start succeeds; opened streams are kept in `streams`. */
export function startableContext(calibration: CalibrationProfile = calibrationFor()) {
  const ctx = createFakeContext({ calibration });
  const streams: ReturnType<typeof fakeStream>[] = [];
  ctx.fakes.service.fetchBootstrap = async () => bootstrap();
  ctx.fakes.camera.openCamera = async () => {
    const opened = fakeStream();
    streams.push(opened);
    return opened.stream;
  };
  ctx.fakes.camera.stopStream = (stream) => stream?.getTracks().forEach((track) => track.stop());
  return { ctx, streams };
}

export function usageReports(ctx: FakeContext): UsageReport[] {
  return ctx.log.filter((call) => call.name === 'service.reportUsage').map((call) => call.args[0] as UsageReport);
}

export function trackingFlags(ctx: FakeContext): boolean[] {
  return ctx.log.filter((call) => call.name === 'bridge.setTrackingActive').map((call) => call.args[0] as boolean);
}
