import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { completeRecord } from '../../calibration/testing/fixtures';
import type { BootstrapData } from '../../service/serviceTypes';
import { startControl, toggleTracking } from './controlStart';
import { answerPrepareExit } from '../window/hostEvents';
import { installReleaseOnPageHide } from './pageHideRelease';
import { runTrackingSelfCheck } from '../handlers/selfCheck';
import { updateContextOf } from '../window/updateAdapter';
import { installUpdateNow } from './updates';
import { callNames, type FakeContext } from '../testing/fakeContext';
import {
  CAMERA,
  bootstrap,
  calibrationFor,
  startableContext,
  trackingFlags,
  usageReports,
} from '../testing/startableContext';
import { pauseTracking, stopTracking } from './trackingStop';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-05-01T10:00:00Z'));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('startControl', () => {
  it('shows the start steps in order and hides the overlay 220 ms after 100', async () => {
    const { ctx } = startableContext();
    const seen: number[] = [];
    ctx.store.subscribe(() => {
      const progress = ctx.store.get().startupProgress?.progress;
      if (progress !== undefined && progress !== seen.at(-1)) seen.push(progress);
    });
    expect(await startControl(ctx)).toBe(true);
    expect(seen).toEqual([8, 18, 24, 48, 70, 90, 96, 100]);
    expect(ctx.store.get()).toMatchObject({
      controlActive: true,
      cameraOn: true,
      trackingCheck: 'READY',
      statusText: 'Wrenlow ON — finding your face…',
    });
    expect(ctx.controller.controlActive).toBe(true);
    expect(trackingFlags(ctx)).toEqual([true]);
    expect(usageReports(ctx)).toEqual([{ sessions: 1, deviceStarts: 1 }]);
    await vi.advanceTimersByTimeAsync(219);
    expect(ctx.store.get().startupProgress?.progress).toBe(100);
    await vi.advanceTimersByTimeAsync(1);
    expect(ctx.store.get().startupProgress).toBeNull();
  });

  it("opens the session with the record's settings and the set's gestures only", async () => {
    const record = { ...calibrationFor(), sensitivity: 0.65, activationHoldMs: 300 };
    const { ctx } = startableContext(record);
    await startControl(ctx);
    const [session] = ctx.sessions;
    expect(session.options).toMatchObject({ targetFps: 30, handFps: 18, forceHandTracking: false });
    expect(session.options.engine).toMatchObject({ sensitivity: 0.65, activationHoldMs: 300 });
    expect(callNames(ctx, 'session.configureEngine')).toHaveLength(1);
    expect(ctx.log.find((c) => c.name === 'session.configureEngine')?.args[0]).toEqual({
      enabledGestures: ['head_tilt_left'],
    });
    expect(ctx.controller.activeControlSet?.id).toBe('set-a');
    expect(ctx.store.get().selectedControlSetId).toBe('set-a');
  });

  it('refuses an incomplete calibration before asking the service or opening the camera', async () => {
    const { ctx } = startableContext(completeRecord(0));
    expect(await startControl(ctx)).toBe(false);
    expect(callNames(ctx, 'service', 'camera')).toEqual([]);
    expect(ctx.store.get().errorBanner).toBe(
      'CALIBRATION_REQUIRED:Calibrate this camera before Wrenlow can be started.',
    );
  });

  type Step = 'bootstrap' | 'camera' | 'engine' | 'flag';
  // A null banner: the account is gone, and the window shows the connect panel instead.
  const failures: [Step, unknown, string | null, string][] = [
    ['bootstrap', new Error('NOT_CONNECTED'), null, 'CHECKING'],
    ['bootstrap', new Error('CONTROLLER_AUTH_EXPIRED'), null, 'CHECKING'],
    [
      'bootstrap',
      new Error(''),
      'Wrenlow needs an internet connection to validate this device before starting.',
      'CHECKING',
    ],
    [
      'camera',
      new Error('The camera is busy or unavailable. Close other apps using it, then try again.'),
      'The camera is busy or unavailable. Close other apps using it, then try again.',
      'CHECKING',
    ],
    ['camera', {}, 'Could not start camera.', 'CHECKING'],
    [
      'engine',
      new Error(
        'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.',
      ),
      'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.',
      'ERROR',
    ],
    ['flag', 'Input controller unavailable', 'Input controller unavailable', 'READY'],
  ];

  it.each(failures)(
    'a failure at the %s step releases the camera and reports no stop',
    async (step, failure, banner, check) => {
      const { ctx, streams } = startableContext();
      ctx.store.patch({ trackingCheck: 'CHECKING' });
      if (step === 'bootstrap') ctx.fakes.service.fetchBootstrap = () => Promise.reject(failure);
      if (step === 'camera') ctx.fakes.camera.openCamera = () => Promise.reject(failure);
      if (step === 'engine') ctx.fakes.initializeSession = () => Promise.reject(failure);
      if (step === 'flag')
        ctx.fakes.bridge.setTrackingActive = async (active) => {
          if (active) throw failure;
        };
      expect(await startControl(ctx)).toBe(false);
      expect(ctx.store.get()).toMatchObject({
        errorBanner: banner,
        controlActive: false,
        cameraOn: false,
        startupProgress: null,
      });
      expect(ctx.store.get().trackingCheck).toBe(check);
      expect(ctx.store.get().connected).toBe(banner === null ? false : null);
      expect(ctx.controller.controlActive).toBe(false);
      expect(streams.every(({ track }) => track.readyState === 'ended')).toBe(true);
      expect(ctx.sessions.every((session) => session.closed)).toBe(true);
      expect(ctx.controller.cameraStream).toBeNull();
      expect(usageReports(ctx)).toEqual([]);
      if (step === 'bootstrap') expect(callNames(ctx, 'camera')).toEqual([]);
      else expect(ctx.store.get().statusText).toBe('Camera off');
    },
  );

  it.each([
    ['Clip Camera', 'Clip Camera'],
    ['', 'This camera'],
  ])('a running camera %j without a complete calibration names itself in both texts', async (label, shown) => {
    const { ctx, streams } = startableContext();
    ctx.fakes.camera.identifyCamera = async () => ({ key: 'other-key', label, facingMode: 'unknown', deviceId: 'x' });
    expect(await startControl(ctx)).toBe(false);
    expect(ctx.store.get()).toMatchObject({
      errorBanner: `${shown} does not have a completed calibration. Calibrate it first.`,
      calibrationMessage: `${shown} needs calibration before Start Wrenlow is enabled for it.`,
      cameraOn: false,
    });
    expect(streams[0].track.readyState).toBe('ended');
  });

  it('runs one start at a time: two more toggles during a start open one camera', async () => {
    const { ctx, streams } = startableContext();
    let answer!: (data: BootstrapData) => void;
    ctx.fakes.service.fetchBootstrap = () => new Promise((resolve) => (answer = resolve));
    const first = toggleTracking(ctx);
    await toggleTracking(ctx);
    await toggleTracking(ctx);
    answer(bootstrap());
    await first;
    expect(streams).toHaveLength(1);
    expect(callNames(ctx, 'service.fetchBootstrap')).toHaveLength(1);
    expect(ctx.store.get().controlActive).toBe(true);
  });

  const awaitedSteps = ['bootstrap', 'camera', 'identify', 'cameras', 'engine', 'window', 'flag'] as const;

  it.each(awaitedSteps)(
    'a pause while the start awaits the %s step leaves control off and every track stopped',
    async (step) => {
      const { ctx, streams } = startableContext();
      let pending!: () => void;
      const hold = <T>(value: () => T) =>
        new Promise<T>((resolve) => {
          pending = () => resolve(value());
        });
      const open = ctx.fakes.camera.openCamera;
      if (step === 'bootstrap') ctx.fakes.service.fetchBootstrap = () => hold(bootstrap);
      if (step === 'camera')
        ctx.fakes.camera.openCamera = (video, options) => open(video, options).then((s) => hold(() => s));
      if (step === 'identify') ctx.fakes.camera.identifyCamera = () => hold(() => ({ ...CAMERA, deviceId: 'd' }));
      if (step === 'cameras') ctx.fakes.camera.listCameras = () => hold(() => []);
      if (step === 'engine') ctx.fakes.initializeSession = () => hold(() => undefined);
      if (step === 'window') ctx.fakes.bridge.getActiveWindowInfo = () => hold(() => null);
      if (step === 'flag')
        ctx.fakes.bridge.setTrackingActive = (active) => (active ? hold(() => undefined) : Promise.resolve());

      ctx.store.patch({ trackingCheck: 'READY' });
      const start = startControl(ctx);
      await vi.advanceTimersByTimeAsync(0);
      await pauseTracking(ctx);
      pending();
      expect(await start).toBe(false);
      await vi.advanceTimersByTimeAsync(1000);

      // The check is left as the start found it, so Start and Calibrate stay possible.
      expect(ctx.store.get().trackingCheck).toBe('READY');
      expect(ctx.controller.controlActive).toBe(false);
      expect(ctx.store.get()).toMatchObject({
        controlActive: false,
        cameraOn: false,
        startupProgress: null,
        statusText: 'Wrenlow paused — camera off',
      });
      expect(trackingFlags(ctx).at(-1)).toBe(false);
      expect(streams.every(({ track }) => track.readyState === 'ended')).toBe(true);
      expect(ctx.sessions.every((session) => session.closed && !session.started)).toBe(true);
      expect(ctx.controller.cameraStream).toBeNull();
      expect(usageReports(ctx)).toEqual([]);
    },
  );

  it("keeps a new start's overlay when the previous start's hide timer runs out", async () => {
    const { ctx } = startableContext();
    await startControl(ctx);
    await stopTracking(ctx);
    await vi.advanceTimersByTimeAsync(100);
    let answer!: (data: BootstrapData) => void;
    ctx.fakes.service.fetchBootstrap = () => new Promise((resolve) => (answer = resolve));
    const second = startControl(ctx);
    await vi.advanceTimersByTimeAsync(200);
    expect(ctx.store.get().startupProgress?.progress).toBe(8);
    answer(bootstrap());
    expect(await second).toBe(true);
  });
});

describe('the tracking check when a start and a self-check overlap', () => {
  /** Engine loads answer in the order they were asked, each when the test says so. */
  function heldLoads(ctx: FakeContext) {
    const loads: Array<(failure?: Error) => void> = [];
    ctx.fakes.initializeSession = () =>
      new Promise<void>((resolve, reject) => loads.push((failure) => (failure ? reject(failure) : resolve())));
    return loads;
  }
  const broken = () => new Error('Wrenlow vision assets are missing from this installation.');

  it.each([
    ['the start loads, then the self-check fails', undefined, broken(), 'READY', null, true],
    ["the start's engine fails, then the self-check loads", broken(), undefined, 'ERROR', broken().message, false],
  ])("%s: the start's outcome stands", async (_case, startLoad, checkLoad, check, banner, on) => {
    const { ctx } = startableContext();
    const loads = heldLoads(ctx);
    ctx.store.patch({ trackingCheck: 'ERROR' });
    const selfCheck = runTrackingSelfCheck(ctx); // "Retry"
    const start = startControl(ctx); // the tray, while the check runs
    await vi.advanceTimersByTimeAsync(0);
    expect(loads).toHaveLength(2);
    loads[1](startLoad);
    expect(await start).toBe(on);
    loads[0](checkLoad);
    await selfCheck;
    expect(ctx.store.get()).toMatchObject({ trackingCheck: check, errorBanner: banner, controlActive: on });
  });

  it.each([
    ['after the stop', false],
    ["during the start's load", true],
  ])('a start stopped while its engine loads leaves what the self-check reports %s', async (_case, reportFirst) => {
    const { ctx } = startableContext();
    const loads = heldLoads(ctx);
    ctx.store.patch({ trackingCheck: 'ERROR' });
    const selfCheck = runTrackingSelfCheck(ctx);
    const start = startControl(ctx);
    await vi.advanceTimersByTimeAsync(0);
    if (reportFirst) {
      loads[0](broken());
      await selfCheck;
      expect(ctx.store.get().trackingCheck).toBe('CHECKING'); // the start's load owns the field
    }
    await stopTracking(ctx);
    loads[1]();
    expect(await start).toBe(false);
    if (!reportFirst) {
      expect(ctx.store.get().trackingCheck).toBe('CHECKING'); // the self-check still runs
      loads[0](broken());
      await selfCheck;
    }
    expect(ctx.store.get()).toMatchObject({ trackingCheck: 'ERROR', errorBanner: broken().message, cameraOn: false });
  });
});

describe('a start under way when the page lets the camera go', () => {
  const leaves = {
    exit: (ctx: FakeContext) => answerPrepareExit(ctx),
    // The same release as "pagehide" and "beforeunload" (Node has no window to raise them on).
    'the controller going away': async (ctx: FakeContext) => installReleaseOnPageHide(ctx)(),
    'update install': (ctx: FakeContext) => {
      ctx.store.patch({ availableUpdate: { version: '1.1.0', currentVersion: '1.0.9' } });
      return installUpdateNow(updateContextOf(ctx));
    },
  };
  const cases = Object.keys(leaves).flatMap((leave) =>
    (['bootstrap', 'camera'] as const).map((step) => [leave, step] as const),
  );

  it.each(cases)(
    '%s while the start awaits the %s: no camera stays open and control never comes on',
    async (leave, step) => {
      const { ctx, streams } = startableContext();
      let pending!: () => void;
      const open = ctx.fakes.camera.openCamera;
      if (step === 'bootstrap') {
        ctx.fakes.service.fetchBootstrap = () => new Promise((resolve) => (pending = () => resolve(bootstrap())));
      } else {
        ctx.fakes.camera.openCamera = (video, options) =>
          new Promise((resolve) => (pending = () => void open(video, options).then(resolve)));
      }
      const start = startControl(ctx);
      await vi.advanceTimersByTimeAsync(0);
      const left = leaves[leave as keyof typeof leaves](ctx);
      pending();
      expect(await start).toBe(false);
      await left;
      await vi.advanceTimersByTimeAsync(1000);

      expect(streams.every(({ track }) => track.readyState === 'ended')).toBe(true);
      expect(ctx.sessions).toHaveLength(0);
      expect(trackingFlags(ctx)).not.toContain(true);
      expect(ctx.controller.controlActive).toBe(false);
      expect(ctx.store.get()).toMatchObject({ controlActive: false, cameraOn: false, startupProgress: null });
    },
  );
});
