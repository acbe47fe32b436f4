import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  isCalibrationComplete,
  type CalibrationProfile,
  type CameraIdentity,
} from '../../calibration/calibrationProfile';
import { completeRecord, plannedRecord } from '../../calibration/testing/fixtures';
import type { AccountCalibration, BootstrapData } from '../../service/serviceTypes';
import type { CameraListEntry } from '../../tracking/camera';
import {
  applySavedCalibration,
  cameraOptionValue,
  chooseCalibrationForCamera,
  chooseListedCamera,
  deleteSavedCalibration,
  installCameraChoice,
  refreshCameras,
  renameSavedCalibration,
  setCalibrationSetting,
  syncCalibration,
} from './calibrationChoice';
import { createFakeContext, FakeSession, type FakeContext } from '../testing/fakeContext';

const THIS_DEVICE = 'device-this';
const DESK_ENTRY: CameraListEntry = { deviceId: 'desk', label: 'Desk Camera', keyLabel: 'Desk Camera' };
const SIDE_ENTRY: CameraListEntry = { deviceId: 'side', label: 'Camera 2', keyLabel: 'Camera' };
const DESK: CameraIdentity = { key: 'key:desk|Desk Camera', label: 'Desk Camera', facingMode: 'unknown' };
const SIDE: CameraIdentity = { key: 'key:side|Camera', label: 'Camera 2', facingMode: 'unknown' };

function recordOf(camera: CameraIdentity | undefined, complete: boolean, extra: Partial<CalibrationProfile> = {}) {
  const record = complete ? completeRecord(3) : plannedRecord({ calibrated: ['eye_left'] });
  if (camera) record.camera = { ...camera };
  return { ...record, ...extra };
}

function saved(id: string, camera: CameraIdentity, deviceId = THIS_DEVICE, calibration?: unknown): AccountCalibration {
  return {
    id,
    name: `${camera.label} calibration`,
    cameraKey: camera.key,
    cameraLabel: camera.label,
    deviceId,
    deviceName: deviceId === THIS_DEVICE ? 'This PC' : 'Laptop',
    quality: 'GOOD',
    completedAt: '2026-02-03T04:05:06.000Z',
    calibration: (calibration ?? recordOf(camera, true, { accountProfileId: id })) as CalibrationProfile,
  };
}

function bootstrapWith(calibrations: AccountCalibration[]): BootstrapData {
  return {
    protocol: { version: 1, minSupported: 1 },
    account: {},
    device: { id: THIS_DEVICE },
    profile: { id: 's', name: 'S', bindings: [], layouts: [] },
    calibrations,
    gestures: [],
  };
}

function context(
  options: { current?: CalibrationProfile; calibrations?: AccountCalibration[]; local?: CalibrationProfile[] } = {},
) {
  const ctx = createFakeContext({ calibration: options.current });
  for (const record of options.local ?? []) ctx.calibrations.saveCalibration(record);
  ctx.store.patch({ bootstrap: bootstrapWith(options.calibrations ?? []), cameraList: [DESK_ENTRY, SIDE_ENTRY] });
  return ctx;
}

async function choose(ctx: FakeContext, deviceId: string) {
  ctx.store.patch({ selectedCameraId: deviceId });
  await chooseCalibrationForCamera(ctx);
  return ctx.store.get();
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('chooseCalibrationForCamera', () => {
  it('does nothing for the default camera or one the list does not hold', async () => {
    const ctx = context();
    const before = ctx.store.get();
    await choose(ctx, '');
    await choose(ctx, 'unplugged');
    expect(ctx.store.get().chosenCamera).toBeNull();
    expect(ctx.store.get().currentCalibration).toBe(before.currentCalibration);
  });

  it('uses a complete local record even when the account has another one', async () => {
    const local = recordOf(DESK, true, { sensitivity: 0.8 });
    const state = await choose(context({ local: [local], calibrations: [saved('acc', DESK)] }), 'desk');
    expect(state.chosenCamera).toEqual(DESK);
    expect(state.currentCalibration.sensitivity).toBe(0.8);
    expect(state.calibrationMessage).toBe('Ready to use saved calibration for Desk Camera.');
  });

  it("takes this device's account copy unchanged, before another device's", async () => {
    const mine = saved('mine', DESK, THIS_DEVICE, recordOf(DESK, true, { accountProfileId: 'mine', sensitivity: 0.3 }));
    const ctx = context({ calibrations: [saved('theirs', DESK, 'device-other'), mine] });
    const state = await choose(ctx, 'desk');
    expect(state.currentCalibration).toMatchObject({ accountProfileId: 'mine', sensitivity: 0.3 });
    expect(state.selectedAccountCalibrationId).toBe('mine');
    expect(state.calibrationMessage).toBe('Loaded Desk Camera calibration from your account.');
    expect(ctx.calibrations.loadCalibrationFor(DESK.key).sensitivity).toBe(0.3);
  });

  it("rebinds another device's copy without an account link, but selects the account calibration", async () => {
    const state = await choose(context({ calibrations: [saved('theirs', DESK, 'device-other')] }), 'desk');
    expect(state.currentCalibration.accountProfileId).toBeUndefined();
    expect(state.currentCalibration.camera).toEqual(DESK);
    expect(state.selectedAccountCalibrationId).toBe('theirs');
    expect(state.calibrationMessage).toBe(
      'Loaded Desk Camera calibration from your account and rebound it to this paired device.',
    );
  });

  it('offers a same-label calibration and resets the current record to a fresh one for the camera', async () => {
    const current = recordOf(SIDE, false, { activationHoldMs: 400 });
    const offered = saved('old', { key: 'old-key', label: ' desk camera ', facingMode: 'unknown' });
    const state = await choose(context({ current, calibrations: [offered] }), 'desk');
    expect(state.selectedAccountCalibrationId).toBe('old');
    expect(state.calibrationMessage).toBe(
      'A previous calibration for Desk Camera is available on your account. Choose “Use saved” to reuse the measured ranges.',
    );
    expect(state.currentCalibration).toMatchObject({ camera: DESK, activationHoldMs: 400, calibratedGestures: {} });
  });

  it('keeps an incomplete record of this same camera with its progress', async () => {
    const current = recordOf(DESK, false);
    const state = await choose(context({ current }), 'desk');
    expect(state.calibrationMessage).toBe('Desk Camera has not been calibrated yet.');
    expect(state.currentCalibration).toBe(current);
  });

  it('keys an unlabelled camera by the label identifyCamera uses, not by its position', async () => {
    const ctx = context({ local: [recordOf({ ...SIDE, label: 'Camera' }, true)] });
    const state = await choose(ctx, 'side');
    expect(state.chosenCamera).toEqual(SIDE);
    expect(isCalibrationComplete(state.currentCalibration)).toBe(true);
  });

  it('drops the result of a run that a newer choice overtook', async () => {
    const ctx = context({
      local: [recordOf(DESK, true, { sensitivity: 0.9 }), recordOf(SIDE, true, { sensitivity: 0.1 })],
    });
    const keys: Record<string, (key: string) => void> = {};
    ctx.fakes.camera.cameraKey = (entry) => new Promise((resolve) => (keys[entry.deviceId] = resolve));
    ctx.store.patch({ selectedCameraId: 'desk' });
    const first = chooseCalibrationForCamera(ctx);
    ctx.store.patch({ selectedCameraId: 'side' });
    const second = chooseCalibrationForCamera(ctx);
    keys.side(SIDE.key);
    await second;
    keys.desk(DESK.key);
    await first;
    expect(ctx.store.get().chosenCamera).toEqual(SIDE);
    expect(ctx.store.get().currentCalibration.sensitivity).toBe(0.1);
  });

  it('runs on every refresh of the list and on a new selection', async () => {
    const ctx = context({ local: [recordOf(DESK, true)] });
    ctx.store.patch({ cameraList: [] });
    const undo = installCameraChoice(ctx);
    ctx.fakes.camera.listCameras = async () => [DESK_ENTRY];
    await refreshCameras(ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get()).toMatchObject({ selectedCameraId: 'desk', chosenCamera: DESK });
    undo();
  });

  it('a failed listing gives an empty list and chooses nothing', async () => {
    const ctx = context();
    ctx.fakes.camera.listCameras = async () => {
      throw new Error('denied');
    };
    await refreshCameras(ctx);
    expect(ctx.store.get()).toMatchObject({ cameraList: [], selectedCameraId: '' });
  });
});

describe('a camera listed before it has been opened', () => {
  // Until a camera is opened, the platform lists it without id or label.
  const UNOPENED: CameraListEntry = { deviceId: '', label: 'Camera 1', keyLabel: 'Camera' };
  const CLIP_ENTRY: CameraListEntry = { deviceId: 'clip', label: 'Clip Camera', keyLabel: 'Clip Camera' };
  const CLIP: CameraIdentity = { key: 'key:clip|Clip Camera', label: 'Clip Camera', facingMode: 'unknown' };

  /** A new computer: no local record, the account's calibration of this camera made on the old one. */
  function newComputer() {
    const ctx = createFakeContext();
    const oldComputers = saved(
      'old-pc',
      { key: 'cam_old_key', label: 'Clip Camera', facingMode: 'unknown' },
      'device-old',
    );
    ctx.store.patch({ bootstrap: bootstrapWith([oldComputers]), selectedAccountCalibrationId: 'old-pc' });
    let opened = false;
    ctx.fakes.camera.listCameras = async () => (opened ? [CLIP_ENTRY] : [UNOPENED]);
    ctx.fakes.camera.openCamera = async () => {
      opened = true;
      return { getTracks: () => [], getVideoTracks: () => [] } as unknown as MediaStream;
    };
    ctx.fakes.camera.identifyCamera = async () => ({ ...CLIP, deviceId: 'clip' });
    return { ctx, oldComputers };
  }

  it('is a choice of its own, apart from the default camera', () => {
    expect(cameraOptionValue(UNOPENED, 0)).not.toBe('');
    expect(cameraOptionValue({ ...UNOPENED }, 1)).not.toBe(cameraOptionValue(UNOPENED, 0));
    expect(cameraOptionValue(CLIP_ENTRY, 0)).toBe('clip');
  });

  it('is identified when chosen, so the account calibration of its label applies and control may start', async () => {
    const { ctx, oldComputers } = newComputer();
    const undo = installCameraChoice(ctx);
    await refreshCameras(ctx);
    expect(ctx.store.get()).toMatchObject({ selectedCameraId: '', chosenCamera: null });

    await chooseListedCamera(ctx, cameraOptionValue(UNOPENED, 0));
    await vi.advanceTimersByTimeAsync(0);
    // Opened without a device id (the one the platform gives), identified and released again.
    expect(ctx.log.find((c) => c.name === 'camera.openCamera')?.args[1]).not.toHaveProperty('deviceId');
    expect(ctx.log.filter((c) => c.name === 'camera.stopStream')).toHaveLength(1);
    expect(ctx.controller.trackingVideo?.srcObject ?? null).toBeNull();
    expect(ctx.store.get()).toMatchObject({
      selectedCameraId: 'clip',
      chosenCamera: CLIP,
      selectedAccountCalibrationId: 'old-pc',
    });

    applySavedCalibration(ctx, oldComputers);
    const record = ctx.store.get().currentCalibration;
    expect(isCalibrationComplete(record)).toBe(true);
    expect(record.camera).toEqual(CLIP);
    expect(ctx.calibrations.loadCalibrationFor(CLIP.key)).toEqual(JSON.parse(JSON.stringify(record)));
    undo();
  });

  it('shows why when the camera cannot be opened, and chooses nothing', async () => {
    const { ctx } = newComputer();
    await refreshCameras(ctx);
    ctx.fakes.camera.openCamera = async () => {
      throw new Error('The camera is busy or unavailable. Close other apps using it, then try again.');
    };
    await chooseListedCamera(ctx, cameraOptionValue(UNOPENED, 0));
    expect(ctx.store.get()).toMatchObject({
      errorBanner: 'The camera is busy or unavailable. Close other apps using it, then try again.',
      selectedCameraId: '',
      chosenCamera: null,
    });
  });

  it('is not opened while the camera is in use', async () => {
    const { ctx } = newComputer();
    ctx.store.patch({ cameraOn: true });
    await chooseListedCamera(ctx, cameraOptionValue(UNOPENED, 0));
    ctx.store.patch({
      cameraOn: false,
      startupProgress: { mode: 'CONTROL', progress: 8, label: 'Checking your account…' },
    });
    await chooseListedCamera(ctx, cameraOptionValue(UNOPENED, 0));
    expect(ctx.log.filter((c) => c.name === 'camera.openCamera')).toEqual([]);
  });

  it('a listed camera with an id is chosen as it is', async () => {
    const ctx = context();
    await chooseListedCamera(ctx, 'side');
    expect(ctx.store.get().selectedCameraId).toBe('side');
    expect(ctx.log.filter((c) => c.name === 'camera.openCamera')).toEqual([]);
  });
});

describe('syncCalibration', () => {
  it('uploads a complete record, applies the account copy and reloads the account data', async () => {
    const record = recordOf(DESK, true, { accountProfileId: 'prev' });
    const ctx = context();
    const reloaded = bootstrapWith([saved('new', DESK)]);
    ctx.fakes.service.createAccountCalibration = async () => ({ calibration: saved('new', DESK) });
    ctx.fakes.service.fetchBootstrap = async () => reloaded;
    const inUse = await syncCalibration(ctx, record);
    const upload = ctx.log.find((c) => c.name === 'service.createAccountCalibration')?.args[0];
    expect(upload).toMatchObject({
      profileId: 'prev',
      cameraKey: DESK.key,
      cameraLabel: 'Desk Camera',
      facingMode: 'unknown',
      name: 'Desk Camera calibration',
    });
    expect(inUse.accountProfileId).toBe('new');
    expect(ctx.store.get()).toMatchObject({
      bootstrap: reloaded,
      selectedAccountCalibrationId: 'new',
      syncStatus: 'Calibration synced to your account ✓',
    });
  });

  it('sends nothing for an incomplete record or one without a camera', async () => {
    const ctx = context();
    await syncCalibration(ctx, recordOf(DESK, false));
    await syncCalibration(ctx, recordOf(undefined, true));
    expect(ctx.log.filter((c) => c.name.startsWith('service.'))).toEqual([]);
  });

  it('keeps the account link and says the list is not refreshed when only the reload fails', async () => {
    const record = recordOf(DESK, true);
    const ctx = context();
    const before = ctx.store.get().bootstrap;
    ctx.fakes.service.createAccountCalibration = async () => ({ calibration: saved('new', DESK) });
    for (const [failure, banner] of [
      [new Error('The service did not answer in time.'), 'The service did not answer in time.'],
      [new Error(''), 'Could not refresh your saved calibrations.'],
    ] as const) {
      ctx.fakes.service.fetchBootstrap = async () => {
        throw failure;
      };
      const inUse = await syncCalibration(ctx, record);
      expect(inUse.accountProfileId).toBe('new');
      expect(ctx.store.get()).toMatchObject({
        currentCalibration: inUse,
        selectedAccountCalibrationId: 'new',
        bootstrap: before,
        syncStatus: 'Calibration synced to your account ✓ The list of saved calibrations could not be refreshed.',
        errorBanner: banner,
      });
      expect(ctx.calibrations.loadCalibrationFor(DESK.key).accountProfileId).toBe('new');
    }
  });

  it('keeps the local record and says so when the upload fails', async () => {
    const record = recordOf(DESK, true);
    const ctx = context();
    ctx.fakes.service.createAccountCalibration = async () => {
      throw new Error('');
    };
    expect(await syncCalibration(ctx, record)).toBe(record);
    expect(ctx.store.get()).toMatchObject({
      syncStatus: 'Saved on this computer; account sync will retry next time.',
      errorBanner: 'Calibration was saved locally but could not sync to your account.',
    });
  });

  it('shows the connect panel, not the code, when the account refuses the upload or the rename, and keeps the record', async () => {
    const record = recordOf(DESK, true);
    const expired = async () => {
      throw new Error('CONTROLLER_AUTH_EXPIRED');
    };
    const ctx = context();
    ctx.store.patch({ connected: true });
    ctx.fakes.service.createAccountCalibration = expired;
    expect(await syncCalibration(ctx, record)).toBe(record);
    expect(ctx.store.get()).toMatchObject({ connected: false, errorBanner: null });

    ctx.store.patch({ connected: true });
    ctx.fakes.service.renameAccountCalibration = expired;
    ctx.fakes.prompt = () => 'Desk at night';
    await renameSavedCalibration(ctx, saved('a', DESK));
    expect(ctx.store.get()).toMatchObject({ connected: false, errorBanner: null });
  });
});

describe('saved calibrations', () => {
  it('Use saved on a same-label calibration of another key rebinds it and says where it came from', () => {
    const ctx = context({ calibrations: [] });
    ctx.store.patch({ chosenCamera: DESK });
    const entry = saved('old', { key: 'old-key', label: 'DESK CAMERA', facingMode: 'unknown' });
    applySavedCalibration(ctx, entry);
    const state = ctx.store.get();
    expect(state.currentCalibration.camera).toEqual(DESK);
    expect(state.selectedAccountCalibrationId).toBe('old');
    expect(state.syncStatus).toBe('Loaded from your account ✓');
    expect(state.calibrationMessage).toMatch(/^Using DESK CAMERA calibration from This PC · .+\.$/);
  });

  it('Use saved without a camera or for another camera only shows the banner', () => {
    const ctx = context();
    const before = ctx.store.get().currentCalibration;
    applySavedCalibration(ctx, saved('a', DESK));
    expect(ctx.store.get().errorBanner).toBe('Choose a camera before loading a saved calibration.');
    ctx.store.patch({ chosenCamera: SIDE });
    applySavedCalibration(ctx, saved('a', DESK));
    expect(ctx.store.get().errorBanner).toBe(
      'That calibration was made for Desk Camera. Select the matching camera or recalibrate this one.',
    );
    expect(ctx.store.get().currentCalibration).toBe(before);
  });

  it('renames with the trimmed answer and ignores a cancelled or unchanged one', async () => {
    const ctx = context();
    const entry = saved('a', DESK);
    ctx.fakes.service.fetchBootstrap = async () => bootstrapWith([]);
    for (const answer of [null, '  ', ' Desk Camera calibration ']) {
      ctx.fakes.prompt = () => answer;
      await renameSavedCalibration(ctx, entry);
    }
    expect(ctx.log.filter((c) => c.name === 'service.renameAccountCalibration')).toEqual([]);
    ctx.fakes.prompt = () => '  Office  ';
    await renameSavedCalibration(ctx, entry);
    expect(ctx.log.find((c) => c.name === 'service.renameAccountCalibration')?.args).toEqual(['a', 'Office']);
    expect(ctx.store.get().syncStatus).toBe('Renamed calibration to Office.');
  });

  it('deleting the calibration whose copy is current leaves a fresh record and the local copy gone', async () => {
    const current = recordOf(DESK, true, { accountProfileId: 'a' });
    const ctx = context({ current, local: [current] });
    ctx.fakes.service.fetchBootstrap = async () => bootstrapWith([]);
    await deleteSavedCalibration(ctx, saved('a', DESK));
    expect(isCalibrationComplete(ctx.store.get().currentCalibration)).toBe(false);
    expect(ctx.store.get().currentCalibration.camera).toEqual(DESK);
    expect(ctx.store.get().syncStatus).toBe('Saved calibration deleted.');
    expect(ctx.calibrations.loadCalibrationFor(DESK.key).calibratedGestures).toEqual({});
  });

  it.each([
    [
      'forgetting the local record',
      (ctx: FakeContext) => {
        ctx.calibrations.forgetCamera = () => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        };
      },
    ],
    [
      'the fresh record',
      (ctx: FakeContext) => {
        ctx.calibrations.resetCalibrationFor = () => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        };
      },
    ],
  ])('a failure of %s after the account delete is shown, and the window still reloads', async (_name, breakIt) => {
    const current = recordOf(DESK, true, { accountProfileId: 'a' });
    const ctx = context({ current, local: [current] });
    const reloaded = bootstrapWith([]);
    ctx.fakes.service.fetchBootstrap = async () => reloaded;
    breakIt(ctx);
    await expect(deleteSavedCalibration(ctx, saved('a', DESK))).resolves.toBeUndefined();
    expect(ctx.store.get()).toMatchObject({
      bootstrap: reloaded,
      syncStatus: 'Saved calibration deleted.',
      errorBanner:
        'Saved calibration deleted from your account, but this computer could not update its own copy: The quota has been exceeded.',
    });
  });

  it('does not delete while the camera is on, and shows a failure', async () => {
    const ctx = context();
    ctx.store.patch({ cameraOn: true });
    await deleteSavedCalibration(ctx, saved('a', DESK));
    expect(ctx.log.filter((c) => c.name === 'service.deleteAccountCalibration')).toEqual([]);
    ctx.store.patch({ cameraOn: false });
    ctx.fakes.service.deleteAccountCalibration = async () => {
      throw new Error('');
    };
    await deleteSavedCalibration(ctx, saved('a', DESK));
    expect(ctx.store.get().errorBanner).toBe('Could not delete calibration.');
  });
});

describe('sliders', () => {
  it('Hold at 600 stores the value, keeps the record complete and tells the running engine', () => {
    const ctx = context({ current: recordOf(DESK, true, { accountProfileId: 'a' }) });
    const session = ctx.tracking.createSession({} as HTMLVideoElement, {
      assets: {} as never,
      onSnapshot: () => {},
    }) as FakeSession;
    ctx.controller.trackingSession = session;
    setCalibrationSetting(ctx, 'activationHoldMs', 600);
    const record = ctx.store.get().currentCalibration;
    expect(record.activationHoldMs).toBe(600);
    expect(isCalibrationComplete(record)).toBe(true);
    expect(record.accountProfileId).toBe('a');
    expect(ctx.log.filter((c) => c.name === 'session.configureEngine').map((c) => c.args[0])).toEqual([
      { activationHoldMs: 600 },
    ]);
    expect(ctx.log.filter((c) => c.name.startsWith('service.'))).toEqual([]);
  });

  it('a camera choice during a calibration run only names the camera; the records stay', async () => {
    const current = recordOf(DESK, false);
    const ctx = context({ current, calibrations: [saved('acc', DESK)] });
    ctx.controller.calibrationRun = { settled: false } as NonNullable<FakeContext['controller']['calibrationRun']>;
    const stored = ctx.localStorage.items.get('wrenlow:desktop-calibrations:v3');
    const state = await choose(ctx, 'desk');
    expect(state.chosenCamera).toEqual(DESK);
    expect(state.currentCalibration).toBe(current);
    expect(ctx.localStorage.items.get('wrenlow:desktop-calibrations:v3')).toBe(stored);
  });

  it('sensitivity reconfigures with the thresholds', () => {
    const ctx = context({ current: recordOf(DESK, true) });
    const session = ctx.tracking.createSession({} as HTMLVideoElement, {
      assets: {} as never,
      onSnapshot: () => {},
    }) as FakeSession;
    ctx.controller.trackingSession = session;
    setCalibrationSetting(ctx, 'sensitivity', 0.35);
    const patch = ctx.log.find((c) => c.name === 'session.configureEngine')?.args[0] as Record<string, unknown>;
    expect(patch).toEqual({
      sensitivity: 0.35,
      gestureThresholds: ctx.store.get().currentCalibration.gestureThresholds,
    });
  });
});
