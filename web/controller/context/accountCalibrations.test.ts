import { describe, expect, it } from 'vitest';
import type { CalibrationProfile, CameraIdentity } from '../../calibration/calibrationProfile';
import { isCalibrationComplete } from '../../calibration/calibrationProfile';
import { resetCalibration } from '../../calibration/recordOperations';
import { completeRecord, plannedRecord } from '../../calibration/testing/fixtures';
import type { AccountCalibration, BootstrapData } from '../../service/serviceTypes';
import {
  accountCalibrations,
  calibrationDateText,
  chooseForCamera,
  chooseTrackingRecord,
  needsFreshRecord,
  chooseSavedCalibration,
  type TrackingRecordSources,
} from './accountCalibrations';

const DESK: CameraIdentity = { key: 'cam_desk', label: 'Desk Camera', facingMode: 'unknown' };
const SIDE: CameraIdentity = { key: 'cam_side', label: 'Side camera', facingMode: 'unknown' };
const THIS_DEVICE = 'device_this';

function recordFor(camera: CameraIdentity | undefined, complete = true, extra: Partial<CalibrationProfile> = {}) {
  const record = complete ? completeRecord(2) : plannedRecord({ calibrated: ['eye_left'] });
  if (camera) record.camera = { ...camera };
  return { ...record, ...extra };
}

function saved(
  id: string,
  camera: CameraIdentity,
  deviceId: string,
  calibration: unknown = recordFor(camera),
): AccountCalibration {
  return {
    id,
    name: `${camera.label} calibration`,
    cameraKey: camera.key,
    cameraLabel: camera.label,
    deviceId,
    deviceName: deviceId === THIS_DEVICE ? 'This computer' : 'Laptop',
    quality: 'GOOD',
    completedAt: '2026-03-01T10:00:00.000Z',
    calibration: calibration as CalibrationProfile,
  };
}

function bootstrap(calibrations: unknown): BootstrapData {
  return {
    protocol: { version: 1, minSupported: 1 },
    account: {},
    device: { id: THIS_DEVICE },
    profile: { id: 's', name: 'S', bindings: [], layouts: [] },
    calibrations: calibrations as AccountCalibration[],
    gestures: [],
  };
}

describe('accountCalibrations', () => {
  it.each([
    ['no bootstrap', null, []],
    ['no list', bootstrap(undefined), []],
    ['a list that is not one', bootstrap({ 0: 'x' }), []],
  ])('%s gives none', (_name, data, expected) => {
    expect(accountCalibrations(data)).toEqual(expected);
  });

  it('drops entries that are not calibrations', () => {
    const good = saved('a', DESK, THIS_DEVICE);
    expect(accountCalibrations(bootstrap([null, 'text', { name: 'no id' }, good]))).toEqual([good]);
  });
});

describe('chooseForCamera', () => {
  const fresh = resetCalibration();

  it('a complete local record wins over the account', () => {
    const local = recordFor(DESK);
    const choice = chooseForCamera(DESK, local, [saved('a', DESK, THIS_DEVICE)], THIS_DEVICE);
    expect(choice).toEqual({
      kind: 'local',
      record: local,
      message: 'Ready to use saved calibration for Desk Camera.',
    });
  });

  it("takes this device's calibration of the key as received, before another device's", () => {
    const mine = saved(
      'mine',
      DESK,
      THIS_DEVICE,
      recordFor(DESK, true, { accountProfileId: 'mine', sensitivity: 0.7 }),
    );
    const choice = chooseForCamera(DESK, fresh, [saved('theirs', DESK, 'device_other'), mine], THIS_DEVICE);
    expect(choice).toMatchObject({
      kind: 'account',
      accountCalibrationId: 'mine',
      message: 'Loaded Desk Camera calibration from your account.',
    });
    expect(choice.kind === 'account' && choice.record).toMatchObject({
      accountProfileId: 'mine',
      sensitivity: 0.7,
      camera: DESK,
    });
  });

  it("rebinds another device's calibration of the key and drops its account link", () => {
    const theirs = saved('theirs', DESK, 'device_other', recordFor(SIDE, true, { accountProfileId: 'theirs' }));
    const choice = chooseForCamera(DESK, fresh, [theirs], THIS_DEVICE);
    expect(choice).toMatchObject({
      kind: 'account',
      accountCalibrationId: 'theirs',
      message: 'Loaded Desk Camera calibration from your account and rebound it to this paired device.',
    });
    if (choice.kind !== 'account') throw new Error('not applied');
    expect(choice.record.camera).toEqual(DESK);
    expect(choice.record.accountProfileId).toBeUndefined();
    expect(isCalibrationComplete(choice.record)).toBe(true);
  });

  it('repairs what the account sends: null and out-of-range records never reach the engine', () => {
    const wild = {
      ...recordFor(DESK),
      sensitivity: 9,
      activationHoldMs: -5,
      neutralZone: 'x',
      accountProfileId: 'wild',
    };
    const fromNull = chooseForCamera(DESK, fresh, [saved('n', DESK, THIS_DEVICE, null)], THIS_DEVICE);
    expect(fromNull.kind === 'account' && isCalibrationComplete(fromNull.record)).toBe(false);
    const repaired = chooseForCamera(DESK, fresh, [saved('w', DESK, THIS_DEVICE, wild)], THIS_DEVICE);
    expect(repaired.kind === 'account' && repaired.record).toMatchObject({
      sensitivity: 1,
      activationHoldMs: 120,
      neutralZone: 0.12,
      accountProfileId: 'wild',
    });
  });

  it('offers a calibration whose label matches but for case and blanks, without applying it', () => {
    const other = { ...DESK, key: 'cam_old', label: '  desk camera ' };
    expect(chooseForCamera(DESK, fresh, [saved('old', other, THIS_DEVICE)], THIS_DEVICE)).toEqual({
      kind: 'offer',
      accountCalibrationId: 'old',
      message:
        'A previous calibration for Desk Camera is available on your account. Choose “Use saved” to reuse the measured ranges.',
    });
  });

  it('says when nothing is known for the camera', () => {
    expect(chooseForCamera(DESK, fresh, [saved('s', SIDE, THIS_DEVICE)], THIS_DEVICE)).toEqual({
      kind: 'none',
      message: 'Desk Camera has not been calibrated yet.',
    });
  });

  it.each([
    ['no camera', recordFor(undefined, false), true],
    ['another camera, incomplete', recordFor(SIDE, false), true],
    ['this camera, complete', recordFor(DESK, true), true],
    ['this camera, incomplete', recordFor(DESK, false), false],
  ])('the current record with %s is replaced: %s', (_name, current, replaced) => {
    expect(needsFreshRecord(current, DESK.key)).toBe(replaced);
  });
});

describe('chooseTrackingRecord', () => {
  function sources(stored: Record<string, CalibrationProfile> = {}) {
    const store: TrackingRecordSources = {
      loadCalibrationFor: (key) => stored[key] ?? resetCalibration(),
    };
    return { store };
  }

  it.each<[string, CalibrationProfile | null, Record<string, CalibrationProfile>, unknown[], string]>([
    ['the given record of this camera', recordFor(DESK, true, { sensitivity: 0.61 }), {}, [], 'given'],
    [
      "the stored record when the given one is another camera's",
      recordFor(SIDE),
      { cam_desk: recordFor(DESK, true, { sensitivity: 0.62 }) },
      [],
      'stored',
    ],
    [
      "this device's account copy when the stored one is incomplete",
      recordFor(SIDE),
      { cam_desk: recordFor(DESK, false) },
      [saved('mine', DESK, THIS_DEVICE, recordFor(DESK, true, { sensitivity: 0.63, accountProfileId: 'mine' }))],
      'mine',
    ],
    [
      "a rebound copy of another device's",
      null,
      {},
      [saved('theirs', DESK, 'device_other', recordFor(SIDE, true, { sensitivity: 0.64 }))],
      'theirs',
    ],
  ])('%s', (_name, given, stored, calibrations, expected) => {
    const { store } = sources(stored);
    const record = chooseTrackingRecord('CONTROL', DESK, given, bootstrap(calibrations), store);
    const sensitivity = { given: 0.61, stored: 0.62, mine: 0.63, theirs: 0.64 }[expected];
    expect(record.sensitivity).toBe(sensitivity);
    expect(record.camera?.key).toBe(DESK.key);
    expect(record.accountProfileId).toBe(expected === 'mine' ? 'mine' : undefined);
  });

  it("refuses control with the running camera's label when nothing complete exists for it", () => {
    const { store } = sources({ cam_desk: recordFor(DESK, false) });
    expect(() =>
      chooseTrackingRecord('CONTROL', DESK, recordFor(SIDE), bootstrap([saved('s', SIDE, THIS_DEVICE)]), store),
    ).toThrow('CALIBRATION_REQUIRED:Desk Camera');
  });

  it('refuses control when the account copy of the key is broken', () => {
    const { store } = sources();
    expect(() =>
      chooseTrackingRecord('CONTROL', DESK, null, bootstrap([saved('n', DESK, THIS_DEVICE, null)]), store),
    ).toThrow('CALIBRATION_REQUIRED:Desk Camera');
  });

  it('gives a calibration session a fresh record of the camera keeping the settings, and stores nothing', () => {
    const stored = { cam_desk: recordFor(DESK, true, { activationHoldMs: 400 }) };
    const before = JSON.stringify(stored);
    const record = chooseTrackingRecord('CALIBRATION', DESK, null, null, sources(stored).store);
    expect(record).toMatchObject({ activationHoldMs: 400, camera: DESK, calibratedGestures: {} });
    expect(isCalibrationComplete(record)).toBe(false);
    expect(JSON.stringify(stored)).toBe(before);
  });
});

describe('chooseSavedCalibration', () => {
  const entry = saved('a', DESK, THIS_DEVICE, recordFor(DESK, true, { accountProfileId: 'a' }));

  it('needs a camera', () => {
    expect(chooseSavedCalibration(entry, null, THIS_DEVICE)).toEqual({
      kind: 'refused',
      errorBanner: 'Choose a camera before loading a saved calibration.',
    });
  });

  it('refuses a calibration of another camera', () => {
    expect(chooseSavedCalibration(entry, SIDE, THIS_DEVICE)).toEqual({
      kind: 'refused',
      errorBanner: 'That calibration was made for Desk Camera. Select the matching camera or recalibrate this one.',
    });
  });

  it("keeps this device's copy of the same key as received", () => {
    const choice = chooseSavedCalibration(entry, DESK, THIS_DEVICE);
    expect(choice).toMatchObject({ kind: 'apply', sameDevice: true, record: { accountProfileId: 'a' } });
  });

  it('rebinds a same-label calibration of another key from this device', () => {
    const camera = { ...DESK, key: 'cam_new', label: 'DESK CAMERA' };
    const choice = chooseSavedCalibration(entry, camera, THIS_DEVICE);
    expect(choice).toMatchObject({ kind: 'apply', sameDevice: true });
    expect(choice.kind === 'apply' && choice.record.camera).toEqual(camera);
    expect(choice.kind === 'apply' && choice.record.accountProfileId).toBeUndefined();
  });
});

describe('calibrationDateText', () => {
  it.each([
    [undefined, 'Not calibrated'],
    [null, 'Not calibrated'],
    ['yesterday', 'Calibrated'],
  ])('%s -> %s', (text, expected) => {
    expect(calibrationDateText(text)).toBe(expected);
  });

  it('shows a readable date in the locale, medium date and short time', () => {
    const text = '2026-03-01T10:05:00.000Z';
    const expected = new Intl.DateTimeFormat('en-GB', { dateStyle: 'medium', timeStyle: 'short' }).format(
      new Date(text),
    );
    expect(calibrationDateText(text, 'en-GB')).toBe(expected);
  });
});
