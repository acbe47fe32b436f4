// The calibration start on the window's real start road (openTracking, the camera choice it sets
// off): whatever moment the program is killed at, the earlier complete record is the one stored.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type CalibrationProfile, isCalibrationComplete } from '../../calibration/calibrationProfile';
import { CALIBRATIONS_STORAGE_KEY } from '../../calibration/calibrationStore';
import { CAMERA, completeRecord } from '../../calibration/testing/fixtures';
import type { BootstrapData } from '../../service/serviceTypes';
import { installCameraChoice } from '../handlers/calibrationChoice';
import { type FakeContext, createFakeContext } from '../testing/fakeContext';
import { cancelCalibration, startCalibration } from './wizard';

let ctx: FakeContext;
let earlier: CalibrationProfile;
let undoChoice: () => void;

beforeEach(() => {
  earlier = { ...completeRecord(3), camera: CAMERA, quality: 'GOOD', completedAt: '2026-01-01T00:00:00.000Z' };
  ctx = createFakeContext({ calibration: earlier });
  ctx.calibrations.saveCalibration(earlier);
  const bootstrap = {
    device: { id: 'device-1' },
    // The account's copy of the same camera, which the camera choice would otherwise load.
    calibrations: [
      {
        id: 'acc',
        name: 'Desk',
        cameraKey: CAMERA.key,
        cameraLabel: CAMERA.label,
        deviceId: 'device-1',
        deviceName: 'This PC',
        quality: 'FAIR',
        completedAt: '2025-01-01T00:00:00.000Z',
        calibration: { ...completeRecord(5), camera: CAMERA, accountProfileId: 'acc' },
      },
    ],
  } as unknown as BootstrapData;
  ctx.fakes.service.fetchBootstrap = async () => bootstrap;
  ctx.fakes.camera.identifyCamera = async () => ({ ...CAMERA, deviceId: 'camera-1' });
  ctx.fakes.camera.listCameras = async () => [{ deviceId: 'camera-1', label: CAMERA.label, keyLabel: CAMERA.label }];
  ctx.fakes.camera.cameraKey = async () => CAMERA.key;
  undoChoice = installCameraChoice(ctx);
});
afterEach(() => undoChoice());

const stored = (): unknown =>
  (JSON.parse(ctx.localStorage.getItem(CALIBRATIONS_STORAGE_KEY) ?? '{}') as { profiles?: Record<string, unknown> })
    .profiles?.[CAMERA.key];
const asStored = (record: CalibrationProfile): unknown => JSON.parse(JSON.stringify(record));

describe('the calibration start', () => {
  it('leaves the earlier complete record stored at every step of the start, and puts it back on Cancel', async () => {
    const storedAtEachStep: unknown[] = [];
    ctx.store.subscribe(() => storedAtEachStep.push(stored()));
    let openEngine: () => void = () => {};
    ctx.fakes.initializeSession = () => new Promise<void>((resolve) => (openEngine = resolve));
    const starting = startCalibration(ctx);
    await vi.waitFor(() => expect(ctx.sessions).toHaveLength(1));
    // The engine is loading (seconds on a real computer): the run's fresh record is shown, not stored.
    expect(isCalibrationComplete(ctx.store.get().currentCalibration)).toBe(false);
    expect(ctx.store.get().startupProgress?.progress).toBe(70);
    openEngine();
    await starting;
    expect(ctx.store.get()).toMatchObject({ calibrating: true, neutralPhase: true });
    await cancelCalibration(ctx);
    expect(ctx.store.get().currentCalibration).toBe(earlier);
    expect(storedAtEachStep.length).toBeGreaterThan(5);
    for (const record of storedAtEachStep) expect(record).toEqual(asStored(earlier));
  });
});
