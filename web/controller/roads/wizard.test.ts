import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CALIBRATION_GESTURE_ORDER,
  type CalibrationProfile,
  countCalibratedGestures,
  isCalibrationComplete,
} from '../../calibration/calibrationProfile';
import { CALIBRATIONS_STORAGE_KEY } from '../../calibration/calibrationStore';
import { CAMERA, completeRecord } from '../../calibration/testing/fixtures';
import { gestureFrame, type ScriptedFrame } from '../../calibration/testing/wizardScript';
import { WIZARD_TEXT } from '../../calibration/wizardMachine';
import type { BootstrapData } from '../../service/serviceTypes';
import { engineSnapshot, learningBaseline } from '../../tracking/testing/snapshots';
import { setCalibrationSetting, syncCalibration } from '../handlers/calibrationChoice';
import { type FakeContext, callNames, createFakeContext } from '../testing/fakeContext';
import { stopTracking } from './trackingStop';
import { cancelCalibration, handleCalibrationSnapshot, skipCalibrationStep, startCalibration } from './wizard';

// The start road of the window (openTracking, stopTracking, releaseCamera) and the account sync are
// their own handlers with their own tests; here they are stand-ins that do what the wizard relies
// on: the calibration start replaces the camera's record by a fresh, saved one.
vi.mock('./trackingOpening', async (original) => ({
  ...(await original<typeof import('./trackingOpening')>()),
  openTracking: (await import('../testing/calibrationRoad')).calibrationRoad.openTracking,
}));
vi.mock('./trackingStop', async (original) => ({
  ...(await original<typeof import('./trackingStop')>()),
  stopTracking: (await import('../testing/calibrationRoad')).calibrationRoad.stopTracking,
}));
vi.mock('../handlers/cameraRelease', async (original) => ({
  ...(await original<typeof import('../handlers/cameraRelease')>()),
  releaseCamera: (await import('../testing/calibrationRoad')).calibrationRoad.releaseCamera,
}));
vi.mock('../handlers/calibrationChoice', async (original) => ({
  ...(await original<typeof import('../handlers/calibrationChoice')>()),
  syncCalibration: vi.fn(async (_ctx: unknown, record: CalibrationProfile) => record),
}));

const BOOTSTRAP = { device: { id: 'device-1' }, calibrations: [] } as unknown as BootstrapData;

let ctx: FakeContext;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-14T17:40:00.000Z'));
  vi.mocked(syncCalibration).mockClear();
});
afterEach(() => {
  vi.useRealTimers();
});

/** A window whose camera has a complete, saved calibration: a returning user. */
function returningUser(): { ctx: FakeContext; earlier: CalibrationProfile } {
  const earlier = {
    ...completeRecord(3),
    camera: CAMERA,
    quality: 'GOOD' as const,
    completedAt: '2026-01-01T00:00:00.000Z',
  };
  const context = createFakeContext({ calibration: earlier });
  context.calibrations.saveCalibration(earlier);
  context.fakes.service.fetchBootstrap = async () => BOOTSTRAP;
  context.fakes.camera.identifyCamera = async () => ({ ...CAMERA, deviceId: 'camera-1' });
  return { ctx: context, earlier };
}

const storedRecord = (context: FakeContext): unknown =>
  (JSON.parse(context.localStorage.getItem(CALIBRATIONS_STORAGE_KEY) ?? '{}') as { profiles?: Record<string, unknown> })
    .profiles?.[CAMERA.key];

function feed(frame: ScriptedFrame = {}, times = 1): void {
  const session = ctx.sessions.at(-1);
  if (!session) throw new Error('no session');
  for (let i = 0; i < times; i += 1) {
    const { baseline, ...features } = frame;
    handleCalibrationSnapshot(ctx, session, engineSnapshot({ features, ...(baseline ? { baseline } : {}) }));
  }
}

/** One frame of the neutral phase, then the frame that ends it: step 1 is being sampled. */
function throughNeutral(): void {
  feed({ baseline: learningBaseline(10) });
  feed();
}

function skipTo(key: string): void {
  while (CALIBRATION_GESTURE_ORDER[ctx.store.get().calibrationStep ?? -1] !== key) {
    skipCalibrationStep(ctx);
    feed({}, 7);
  }
}

describe('startCalibration', () => {
  it('shows the progress, opens the calibration session and begins the neutral phase', async () => {
    ({ ctx } = returningUser());
    const progress: number[] = [];
    ctx.store.subscribe(() => {
      const shown = ctx.store.get().startupProgress?.progress;
      if (shown !== undefined && shown !== progress.at(-1)) progress.push(shown);
    });
    await startCalibration(ctx);
    expect(progress).toEqual([8, 10, 18, 24, 48, 70, 90, 100]);
    expect(ctx.store.get()).toMatchObject({
      calibrating: true,
      calibrationStep: 0,
      neutralPhase: true,
      stepCount: 0,
      statusText: WIZARD_TEXT.startStatus,
      calibrationMessage: WIZARD_TEXT.start,
      bootstrap: BOOTSTRAP,
    });
    expect(callNames(ctx, 'session.').slice(-1)).toEqual(['session.recenter']);
    vi.advanceTimersByTime(219);
    expect(ctx.store.get().startupProgress?.progress).toBe(100);
    vi.advanceTimersByTime(1);
    expect(ctx.store.get().startupProgress).toBeNull();
  });

  it('works on a fresh record but keeps the earlier complete one stored until the run completes', async () => {
    const setup = returningUser();
    ctx = setup.ctx;
    await startCalibration(ctx);
    expect(isCalibrationComplete(ctx.store.get().currentCalibration)).toBe(false);
    expect(storedRecord(ctx)).toEqual(JSON.parse(JSON.stringify(setup.earlier)));
    throughNeutral();
    // Measurements along the way change nothing stored.
    skipCalibrationStep(ctx);
    expect(storedRecord(ctx)).toEqual(JSON.parse(JSON.stringify(setup.earlier)));
  });

  it('puts the earlier record back, releases the camera and shows the failure when the start fails', async () => {
    const setup = returningUser();
    ctx = setup.ctx;
    ctx.fakes.initializeSession = async () => {
      throw new Error('Wrenlow tracking engine could not start.');
    };
    await startCalibration(ctx);
    expect(ctx.store.get()).toMatchObject({
      errorBanner: 'Wrenlow tracking engine could not start.',
      cameraOn: false,
      calibrating: false,
      startupProgress: null,
      currentCalibration: setup.earlier,
    });
    expect(ctx.sessions.at(-1)?.closed).toBe(true);
    expect(storedRecord(ctx)).toEqual(JSON.parse(JSON.stringify(setup.earlier)));
  });

  it('abandons a start still under way when another begins: one session, the second run', async () => {
    ({ ctx } = returningUser());
    const streams: string[] = [];
    let cameraOpened: () => void = () => {};
    const stream = (name: string) =>
      ({ name, getTracks: () => [], getVideoTracks: () => [] }) as unknown as MediaStream;
    ctx.fakes.camera.openCamera = () => new Promise((resolve) => (cameraOpened = () => resolve(stream('first'))));
    ctx.fakes.camera.stopStream = (s) => void streams.push((s as unknown as { name: string } | undefined)?.name ?? '');
    const first = startCalibration(ctx);
    await vi.waitFor(() => expect(callNames(ctx, 'camera.openCamera')).toHaveLength(1));
    ctx.fakes.camera.openCamera = async () => stream('second');
    await startCalibration(ctx);
    cameraOpened();
    await first;
    expect(ctx.sessions.map((session) => session.closed)).toEqual([false]);
    expect(streams).toContain('first');
    expect(streams).not.toContain('second');
    expect(ctx.controller.cameraStream).toMatchObject({ name: 'second' });
    expect(ctx.store.get()).toMatchObject({ calibrating: true, neutralPhase: true, cameraOn: true });
  });

  it('shows its own text for a failure without a message', async () => {
    ({ ctx } = returningUser());
    ctx.fakes.service.fetchBootstrap = async () => {
      throw new Error('');
    };
    await startCalibration(ctx);
    expect(ctx.store.get().errorBanner).toBe('Could not start calibration.');
  });
});

describe('cancelCalibration', () => {
  it('releases the camera and leaves the earlier complete record in use and stored', async () => {
    const setup = returningUser();
    ctx = setup.ctx;
    await startCalibration(ctx);
    throughNeutral();
    skipCalibrationStep(ctx);
    await cancelCalibration(ctx);
    expect(ctx.store.get()).toMatchObject({
      cameraOn: false,
      calibrating: false,
      statusText: WIZARD_TEXT.cancelledStop,
      calibrationMessage: WIZARD_TEXT.cancelledReady,
      currentCalibration: setup.earlier,
    });
    expect(ctx.sessions.at(-1)?.closed).toBe(true);
    expect(storedRecord(ctx)).toEqual(JSON.parse(JSON.stringify(setup.earlier)));
  });

  it('chooses again the saved calibration that was chosen before the start', async () => {
    ({ ctx } = returningUser());
    ctx.store.patch({ selectedAccountCalibrationId: 'account-cal-7' });
    await startCalibration(ctx);
    expect(ctx.store.get().selectedAccountCalibrationId).toBe('');
    await cancelCalibration(ctx);
    expect(ctx.store.get().selectedAccountCalibrationId).toBe('account-cal-7');
  });

  it('says calibration is required when there was no complete record before', async () => {
    ({ ctx } = returningUser());
    ctx.store.patch({ currentCalibration: completeRecord(0) });
    ctx.localStorage.items.clear();
    await startCalibration(ctx);
    await cancelCalibration(ctx);
    expect(ctx.store.get().calibrationMessage).toBe(WIZARD_TEXT.cancelledRequired);
    expect(storedRecord(ctx)).toBeUndefined();
  });

  it('abandons a start still opening the camera: its session is released and the earlier record stays', async () => {
    const setup = returningUser();
    ctx = setup.ctx;
    let openEngine: () => void = () => {};
    ctx.fakes.initializeSession = () => new Promise<void>((resolve) => (openEngine = resolve));
    const starting = startCalibration(ctx);
    await vi.waitFor(() => expect(ctx.sessions).toHaveLength(1));
    await cancelCalibration(ctx);
    openEngine();
    await starting;
    expect(ctx.store.get()).toMatchObject({ calibrating: false, cameraOn: false, currentCalibration: setup.earlier });
    expect(ctx.sessions[0].closed).toBe(true);
    expect(storedRecord(ctx)).toEqual(JSON.parse(JSON.stringify(setup.earlier)));
  });

  it('does nothing while no calibration runs or starts', async () => {
    ({ ctx } = returningUser());
    await cancelCalibration(ctx);
    expect(ctx.store.get().statusText).toBe('Camera off');
  });
});

describe('a run that ends without completing', () => {
  it('puts the earlier record back when a tracking error stops the camera mid-run', async () => {
    const setup = returningUser();
    ctx = setup.ctx;
    await startCalibration(ctx);
    throughNeutral();
    await stopTracking(ctx, 'Tracking stopped — camera off');
    expect(ctx.store.get().currentCalibration).toBe(setup.earlier);
  });

  it('stops the camera 250 ms after the last skip when nothing was measured, but not a session started meanwhile', async () => {
    ({ ctx } = returningUser());
    await startCalibration(ctx);
    throughNeutral();
    skipTo('five_fingers');
    skipCalibrationStep(ctx);
    expect(ctx.store.get()).toMatchObject({ statusText: 'Calibration incomplete', calibrating: false, cameraOn: true });
    vi.advanceTimersByTime(249);
    expect(ctx.store.get().cameraOn).toBe(true);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(ctx.store.get().cameraOn).toBe(false));
    expect(ctx.store.get().statusText).toBe(WIZARD_TEXT.incompleteStop);

    // Again, with a new calibration started within the 250 ms.
    await startCalibration(ctx);
    throughNeutral();
    skipTo('five_fingers');
    skipCalibrationStep(ctx);
    await startCalibration(ctx);
    vi.advanceTimersByTime(300);
    await Promise.resolve();
    expect(ctx.store.get()).toMatchObject({ cameraOn: true, calibrating: true });
  });
});

describe('a run that completes', () => {
  async function measuredThenSkipped(): Promise<void> {
    await startCalibration(ctx);
    throughNeutral();
    skipTo('smile');
    for (let i = 0; i < 10; i += 1) feed(gestureFrame('smile', 0.8 + i * 0.001));
    feed({}, 7);
    skipTo('five_fingers');
    skipCalibrationStep(ctx);
  }

  it('saves the record, releases the camera, uploads it and shows the counts', async () => {
    ({ ctx } = returningUser());
    await measuredThenSkipped();
    await vi.waitFor(() => expect(syncCalibration).toHaveBeenCalledTimes(1));
    await vi.waitFor(() =>
      expect(ctx.store.get().calibrationMessage).toBe(
        'Calibration complete · 1 measured · 31 skipped. Press Start Wrenlow when you want to use it.',
      ),
    );
    const record = ctx.store.get().currentCalibration;
    expect(countCalibratedGestures(record)).toBe(1);
    expect(storedRecord(ctx)).toEqual(JSON.parse(JSON.stringify(record)));
    expect(ctx.store.get()).toMatchObject({ cameraOn: false, statusText: WIZARD_TEXT.completeStop });
  });

  it('still completes, uploads and says so when local storage refuses the save', async () => {
    ({ ctx } = returningUser());
    await startCalibration(ctx);
    ctx.localStorage.setItem = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    throughNeutral();
    skipTo('smile');
    for (let i = 0; i < 10; i += 1) feed(gestureFrame('smile', 0.8 + i * 0.001));
    expect(ctx.controller.measuring).toBe(false);
    feed({}, 7);
    skipTo('five_fingers');
    skipCalibrationStep(ctx);
    expect(ctx.controller.measuring).toBe(false);
    await vi.waitFor(() => expect(syncCalibration).toHaveBeenCalledTimes(1));
    expect(ctx.store.get().errorBanner).toBe(
      'Calibration finished but could not be saved on this computer: The quota has been exceeded.',
    );
    expect(ctx.store.get().cameraOn).toBe(false);
    expect(isCalibrationComplete(ctx.store.get().currentCalibration)).toBe(true);
  });

  it('keeps a new run on its own record when the earlier upload answers during it', async () => {
    ({ ctx } = returningUser());
    let answer: (record: CalibrationProfile) => void = () => {};
    const answered = new Promise<CalibrationProfile>((resolve) => (answer = resolve));
    // The upload makes the account's copy current when it answers, as the account sync does.
    vi.mocked(syncCalibration).mockImplementationOnce(async (context) => {
      const copy = await answered;
      context.store.patch({ currentCalibration: copy });
      return copy;
    });
    await measuredThenSkipped();
    await vi.waitFor(() => expect(syncCalibration).toHaveBeenCalledTimes(1));
    const uploaded = vi.mocked(syncCalibration).mock.calls[0][1];
    // Recalibrate while the upload is pending.
    await startCalibration(ctx);
    const accountCopy = {
      ...uploaded,
      accountProfileId: 'account-cal-1',
      axisMultipliers: { ...uploaded.axisMultipliers, headYaw: -1 },
    };
    answer(accountCopy);
    await vi.waitFor(() => expect(ctx.store.get().currentCalibration).toBe(accountCopy));
    throughNeutral();
    const record = ctx.store.get().currentCalibration;
    expect(isCalibrationComplete(record)).toBe(false);
    expect(record.accountProfileId).toBeUndefined();
    expect(record.axisMultipliers.headYaw).toBe(1);
  });
});

describe('a slider moved during a run', () => {
  it('is kept for the earlier record, which stays stored and complete, and comes back with it on Cancel', async () => {
    const setup = returningUser();
    ctx = setup.ctx;
    await startCalibration(ctx);
    throughNeutral();
    setCalibrationSetting(ctx, 'activationHoldMs', 600);
    expect(ctx.store.get().currentCalibration).toMatchObject({ activationHoldMs: 600 });
    expect(isCalibrationComplete(ctx.store.get().currentCalibration)).toBe(false);
    // Stored meanwhile: the earlier complete record, with the new hold (what a killed program keeps).
    const stored = storedRecord(ctx) as CalibrationProfile;
    expect(stored).toMatchObject({ activationHoldMs: 600, completedAt: setup.earlier.completedAt, quality: 'GOOD' });
    expect(isCalibrationComplete(stored)).toBe(true);
    await cancelCalibration(ctx);
    expect(ctx.store.get().currentCalibration).toMatchObject({
      ...setup.earlier,
      activationHoldMs: 600,
      updatedAt: expect.any(String),
    });
    expect(storedRecord(ctx)).toEqual(stored);
  });

  it('is kept for the run’s record when the run completes, also when it moved while the camera was opening', async () => {
    ({ ctx } = returningUser());
    let openEngine: () => void = () => {};
    ctx.fakes.initializeSession = () => new Promise<void>((resolve) => (openEngine = resolve));
    const starting = startCalibration(ctx);
    await vi.waitFor(() => expect(ctx.sessions).toHaveLength(1));
    setCalibrationSetting(ctx, 'sensitivity', 0.8);
    openEngine();
    await starting;
    throughNeutral();
    setCalibrationSetting(ctx, 'neutralZone', 0.3);
    skipTo('smile');
    for (let i = 0; i < 10; i += 1) feed(gestureFrame('smile', 0.8 + i * 0.001));
    feed({}, 7);
    skipTo('five_fingers');
    skipCalibrationStep(ctx);
    await vi.waitFor(() => expect(syncCalibration).toHaveBeenCalledTimes(1));
    const completed = storedRecord(ctx) as CalibrationProfile;
    expect(completed).toMatchObject({ sensitivity: 0.8, neutralZone: 0.3 });
    expect(countCalibratedGestures(completed)).toBe(1);
    expect(ctx.store.get().currentCalibration).toMatchObject({ sensitivity: 0.8, neutralZone: 0.3 });
  });
});

describe('handleCalibrationSnapshot', () => {
  it('keeps to its own record and samples a sign-detecting step with its axis at +1 when another record became current', async () => {
    ({ ctx } = returningUser());
    await startCalibration(ctx);
    throughNeutral();
    skipTo('head_down');
    // An account copy with a mirrored roll becomes current in the middle of the run.
    const copy = {
      ...completeRecord(20),
      camera: CAMERA,
      axisMultipliers: { eyeX: 1, eyeY: 1, headYaw: 1, headPitch: 1, headRoll: -1, handPointX: 1 },
    };
    ctx.store.patch({ currentCalibration: copy });
    for (let i = 0; i < 10; i += 1) feed(gestureFrame('head_down', 0.2 + i * 0.001));
    const configures = () =>
      ctx.log.filter((call) => call.name === 'session.configureEngine').map((call) => call.args[0]);
    expect(configures().at(-1)).toMatchObject({ axisMultipliers: { headRoll: 1 } });
    expect(ctx.store.get().currentCalibration).not.toBe(copy);
    expect(isCalibrationComplete(ctx.store.get().currentCalibration)).toBe(false);
    feed({}, 7);
    expect(CALIBRATION_GESTURE_ORDER[ctx.store.get().calibrationStep ?? -1]).toBe('head_tilt_left');
    expect(configures().at(-1)).toEqual({ axisMultipliers: { headRoll: 1 } });
  });

  it('keeps a slider moved during the run, and shows the run’s record again at the next frame', async () => {
    ({ ctx } = returningUser());
    await startCalibration(ctx);
    throughNeutral();
    const moved = { ...ctx.store.get().currentCalibration, sensitivity: 0.8, updatedAt: 'now' };
    ctx.store.patch({ currentCalibration: moved });
    feed({ smile: 0.1 });
    const shown = ctx.store.get().currentCalibration;
    expect(shown.sensitivity).toBe(0.8);
    expect(shown.neutralProfile).toBeDefined();
    skipCalibrationStep(ctx);
    expect(ctx.store.get().currentCalibration.sensitivity).toBe(0.8);
  });

  it('ignores snapshots of another session and of a control session', async () => {
    ({ ctx } = returningUser());
    await startCalibration(ctx);
    const before = ctx.store.get();
    const stranger = {
      ...ctx.sessions[0],
      initialize: async () => {},
      start() {},
      stop() {},
      recenter() {},
      configureEngine() {},
      close() {},
    };
    handleCalibrationSnapshot(ctx, stranger, engineSnapshot({ baseline: learningBaseline(3) }));
    ctx.controller.trackingMode = 'CONTROL';
    feed({ baseline: learningBaseline(3) });
    expect(ctx.store.get()).toBe(before);
  });
});
