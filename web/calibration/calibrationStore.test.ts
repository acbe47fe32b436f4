import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type CalibrationProfile, DEFAULT_CALIBRATION, createDefaultCalibration } from './calibrationProfile';
import {
  CALIBRATIONS_STORAGE_KEY,
  CalibrationStore,
  LEGACY_CALIBRATION_STORAGE_KEY,
  type StorageLike,
} from './calibrationStore';
import { CAMERA, OTHER_CAMERA, completeRecord } from './testing/fixtures';

const NOW = '2026-12-14T17:40:00.000Z';

/** Local storage in memory; `refuseWrites` makes every write fail as a full storage does. */
class MemoryStorage implements StorageLike {
  readonly items = new Map<string, string>();
  refuseWrites = false;
  writes = 0;

  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value);
  }

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.refuseWrites) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.items.set(key, value);
    this.writes += 1;
  }

  storedMap(): { lastCameraKey?: string; profiles: Record<string, CalibrationProfile> } {
    return JSON.parse(this.items.get(CALIBRATIONS_STORAGE_KEY) ?? 'null');
  }
}

function recordFor(
  camera: { key: string; label: string; facingMode: 'user' | 'unknown' },
  overrides: Partial<CalibrationProfile> = {},
) {
  return { ...completeRecord(2), camera: { ...camera }, ...overrides };
}

function setup(initial: Record<string, string> = {}) {
  const storage = new MemoryStorage(initial);
  return { storage, store: new CalibrationStore(storage) };
}

const legacyText = (record: unknown) => ({ [LEGACY_CALIBRATION_STORAGE_KEY]: JSON.stringify(record) });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('CalibrationStore with nothing stored', () => {
  it('gives a default record and writes nothing', () => {
    const { storage, store } = setup();
    expect(store.loadCalibrationFor()).toEqual(DEFAULT_CALIBRATION);
    expect(store.readLocalCalibrations()).toEqual({ profiles: {} });
    expect(storage.writes).toBe(0);
  });
});

describe('CalibrationStore legacy migration', () => {
  it('moves the legacy record under its camera key, makes it the last camera, and leaves the legacy entry', () => {
    const legacy = recordFor(CAMERA);
    const { storage, store } = setup(legacyText(legacy));
    expect(store.loadCalibrationFor()).toEqual(legacy);
    expect(storage.storedMap().lastCameraKey).toBe(CAMERA.key);
    expect(storage.storedMap().profiles[CAMERA.key]).toEqual(legacy);
    expect(storage.items.get(LEGACY_CALIBRATION_STORAGE_KEY)).toBe(JSON.stringify(legacy));
  });

  it('files a legacy record without camera under "legacy-camera"', () => {
    const { storage, store } = setup(legacyText(completeRecord(1)));
    store.readLocalCalibrations();
    expect(Object.keys(storage.storedMap().profiles)).toEqual(['legacy-camera']);
    expect(storage.storedMap().lastCameraKey).toBe('legacy-camera');
  });

  it.each([
    ['an empty JSON object', '{}'],
    ['an empty JSON array', '[]'],
    ['a JSON array of records', JSON.stringify([completeRecord(1)])],
    ['a JSON text', '"profiles"'],
    ['a JSON number', '7'],
    ['profiles given as an array', JSON.stringify({ profiles: [completeRecord(1)] })],
    ['profiles given as a text', JSON.stringify({ profiles: 'abc' })],
    ['text that is not JSON', '{"profiles": {'],
  ])('replaces a stored map that is %s by the migrated legacy record', (_name, text) => {
    const { storage, store } = setup({ [CALIBRATIONS_STORAGE_KEY]: text, ...legacyText(recordFor(CAMERA)) });
    expect(Object.keys(store.readLocalCalibrations().profiles)).toEqual([CAMERA.key]);
    expect(Object.keys(storage.storedMap().profiles)).toEqual([CAMERA.key]);
  });

  it('does not bring the legacy record back after the user has forgotten every camera', () => {
    const { storage, store } = setup(legacyText(recordFor(CAMERA)));
    store.forgetCamera(CAMERA.key);
    expect(store.readLocalCalibrations().profiles).toEqual({});
    expect(store.loadCalibrationFor(CAMERA.key)).toEqual(DEFAULT_CALIBRATION);
    expect(storage.storedMap().profiles).toEqual({});
  });

  it('still serves the legacy record when local storage refuses the migration write, and migrates later', () => {
    const legacy = recordFor(CAMERA);
    const { storage, store } = setup(legacyText(legacy));
    storage.refuseWrites = true;
    expect(store.loadCalibrationFor()).toEqual(legacy);
    expect(storage.items.has(CALIBRATIONS_STORAGE_KEY)).toBe(false);

    storage.refuseWrites = false;
    store.readLocalCalibrations();
    expect(storage.storedMap().profiles[CAMERA.key]).toEqual(legacy);
  });

  it('falls back to the legacy record when reading the map throws', () => {
    const storage = new MemoryStorage(legacyText(recordFor(CAMERA)));
    const getItem = storage.getItem.bind(storage);
    storage.getItem = (key) => {
      if (key === CALIBRATIONS_STORAGE_KEY) throw new DOMException('denied', 'SecurityError');
      return getItem(key);
    };
    expect(new CalibrationStore(storage).loadCalibrationFor().camera).toEqual(CAMERA);
  });
});

describe('CalibrationStore per-camera records', () => {
  it('keeps one record per camera and loads the last saved one without a key', () => {
    const { store } = setup();
    const first = recordFor(CAMERA, { sensitivity: 0.2 });
    const second = recordFor(OTHER_CAMERA, { sensitivity: 0.9 });
    store.saveCalibration(first);
    store.saveCalibration(second);
    expect(store.loadCalibrationFor(CAMERA.key)).toEqual(first);
    expect(store.loadCalibrationFor(OTHER_CAMERA.key)).toEqual(second);
    expect(store.loadCalibrationFor()).toEqual(second);
    expect(store.loadCalibrationFor('unknown-camera')).toEqual(DEFAULT_CALIBRATION);
  });

  it('hands out a fresh copy on every load', () => {
    const { store } = setup();
    store.saveCalibration(recordFor(CAMERA));
    store.loadCalibrationFor(CAMERA.key).gestureThresholds.eye_left = 0.9;
    expect(store.loadCalibrationFor(CAMERA.key).gestureThresholds.eye_left).toBe(0.1);
  });

  it('files a record without camera under the last camera, else under "unassigned-camera"', () => {
    const fresh = setup();
    fresh.store.saveCalibration(createDefaultCalibration());
    expect(Object.keys(fresh.storage.storedMap().profiles)).toEqual(['unassigned-camera']);

    const { storage, store } = setup();
    store.saveCalibration(recordFor(CAMERA));
    store.saveCalibration({ ...createDefaultCalibration(), sensitivity: 0.3 });
    expect(Object.keys(storage.storedMap().profiles)).toEqual([CAMERA.key]);
    expect(store.loadCalibrationFor(CAMERA.key).sensitivity).toBe(0.3);
  });

  it('stores a repaired copy and leaves the caller record unchanged', () => {
    const { storage, store } = setup();
    const record = recordFor(CAMERA, { activationHoldMs: 5 });
    store.saveCalibration(record);
    expect(storage.storedMap().profiles[CAMERA.key].activationHoldMs).toBe(120);
    expect(record.activationHoldMs).toBe(5);
  });

  it('repairs records on read', () => {
    const stored = {
      profiles: { [CAMERA.key]: recordFor(CAMERA, { activationHoldMs: 5 }) },
      lastCameraKey: CAMERA.key,
    };
    const { store } = setup({ [CALIBRATIONS_STORAGE_KEY]: JSON.stringify(stored) });
    expect(store.loadCalibrationFor().activationHoldMs).toBe(120);
  });

  it('keeps a junk record as a repaired default rather than dropping it', () => {
    const stored = { profiles: { [CAMERA.key]: 'junk' }, lastCameraKey: 42 };
    const { store } = setup({ [CALIBRATIONS_STORAGE_KEY]: JSON.stringify(stored) });
    expect(store.readLocalCalibrations()).toEqual({ profiles: { [CAMERA.key]: DEFAULT_CALIBRATION } });
  });

  it('files a record under the camera key it carries once repaired', () => {
    const { store } = setup();
    const longKey = 'k'.repeat(200);
    store.saveCalibration(recordFor({ ...CAMERA, key: longKey }));
    expect(store.loadCalibrationFor(longKey.slice(0, 160)).camera?.key).toBe(longKey.slice(0, 160));
  });

  it('keeps the stored place of a replaced record', () => {
    const { storage, store } = setup();
    store.saveCalibration(recordFor(CAMERA));
    store.saveCalibration(recordFor(OTHER_CAMERA));
    store.saveCalibration(recordFor(CAMERA, { sensitivity: 0.1 }));
    expect(Object.keys(storage.storedMap().profiles)).toEqual([CAMERA.key, OTHER_CAMERA.key]);
    expect(storage.storedMap().lastCameraKey).toBe(CAMERA.key);
  });

  it.each(['__proto__', 'constructor', 'toString'])('treats the camera key %j as an ordinary key', (key) => {
    const { storage, store } = setup();
    expect(store.loadCalibrationFor(key)).toEqual(DEFAULT_CALIBRATION);
    const record = recordFor({ ...CAMERA, key });
    store.saveCalibration(record);
    expect(store.loadCalibrationFor(key)).toEqual(record);
    expect(store.loadCalibrationFor()).toEqual(record);
    expect(new CalibrationStore(storage).readLocalCalibrations().profiles[key]).toEqual(record);
    store.forgetCamera(key);
    expect(store.loadCalibrationFor(key)).toEqual(DEFAULT_CALIBRATION);
  });
});

describe('CalibrationStore reset and forget', () => {
  it('resets a camera to a fresh record that keeps the four settings of its stored record', () => {
    const { store } = setup();
    store.saveCalibration(
      recordFor(CAMERA, { sensitivity: 0.8, activationHoldMs: 400, cooldownMs: 300, neutralZone: 0.3 }),
    );
    store.saveCalibration(recordFor(OTHER_CAMERA));
    const fresh = store.resetCalibrationFor(CAMERA);
    expect(fresh).toEqual({
      ...DEFAULT_CALIBRATION,
      sensitivity: 0.8,
      activationHoldMs: 400,
      cooldownMs: 300,
      neutralZone: 0.3,
      camera: CAMERA,
      updatedAt: NOW,
    });
    expect(store.loadCalibrationFor(CAMERA.key)).toEqual(fresh);
    expect(store.loadCalibrationFor()).toEqual(fresh);
  });

  it('takes the settings from a base record when one is given', () => {
    const { store } = setup();
    store.saveCalibration(recordFor(CAMERA, { sensitivity: 0.8 }));
    expect(store.resetCalibrationFor(CAMERA, recordFor(OTHER_CAMERA, { sensitivity: 0.1 })).sensitivity).toBe(0.1);
  });

  it('moves the last camera to the first remaining one in stored order when it is forgotten', () => {
    const { storage, store } = setup();
    const third = { ...CAMERA, key: 'cam-key-3' };
    store.saveCalibration(recordFor(OTHER_CAMERA));
    store.saveCalibration(recordFor(third));
    store.saveCalibration(recordFor(CAMERA));
    store.forgetCamera(CAMERA.key);
    expect(storage.storedMap().lastCameraKey).toBe(OTHER_CAMERA.key);
    expect(Object.keys(storage.storedMap().profiles)).toEqual([OTHER_CAMERA.key, third.key]);
  });

  it('keeps the last camera when another one is forgotten, and leaves it out once none is left', () => {
    const { storage, store } = setup();
    store.saveCalibration(recordFor(OTHER_CAMERA));
    store.saveCalibration(recordFor(CAMERA));
    store.forgetCamera(OTHER_CAMERA.key);
    expect(storage.storedMap().lastCameraKey).toBe(CAMERA.key);
    store.forgetCamera(CAMERA.key);
    expect('lastCameraKey' in storage.storedMap()).toBe(false);
    expect(store.loadCalibrationFor()).toEqual(DEFAULT_CALIBRATION);
  });
});

describe('CalibrationStore when local storage refuses a write', () => {
  function storedWithTwoCameras() {
    const context = setup();
    context.store.saveCalibration(recordFor(CAMERA));
    context.store.saveCalibration(recordFor(OTHER_CAMERA));
    return { ...context, before: context.storage.items.get(CALIBRATIONS_STORAGE_KEY) };
  }

  it.each<[string, (store: CalibrationStore) => unknown]>([
    ['a save', (store) => store.saveCalibration(recordFor(CAMERA, { sensitivity: 0.1 }))],
    ['a save of a new camera', (store) => store.saveCalibration(recordFor({ ...CAMERA, key: 'new' }))],
    ['a reset', (store) => store.resetCalibrationFor(CAMERA)],
    ['a forget', (store) => store.forgetCamera(CAMERA.key)],
    ['a direct write', (store) => store.writeLocalCalibrations({ profiles: {} })],
  ])('passes the error of %s on and keeps every stored record as it was', (_name, change) => {
    const { storage, store, before } = storedWithTwoCameras();
    storage.refuseWrites = true;
    expect(() => change(store)).toThrow('quota');
    expect(storage.items.get(CALIBRATIONS_STORAGE_KEY)).toBe(before);
    expect(store.loadCalibrationFor(CAMERA.key)).toEqual(recordFor(CAMERA));
    expect(store.loadCalibrationFor()).toEqual(recordFor(OTHER_CAMERA));
  });
});
