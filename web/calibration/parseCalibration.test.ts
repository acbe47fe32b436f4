import { describe, expect, it } from 'vitest';
import { AXIS_MULTIPLIER_KEYS } from '../tracking/engineConfig';
import {
  CALIBRATION_GESTURE_ORDER,
  type CalibrationProfile,
  DEFAULT_CALIBRATION,
  TIME_ZERO_ISO,
  isCalibrationComplete,
  isCalibrationGestureKey,
} from './calibrationProfile';
import { LEGACY_GESTURES, NEWER_GESTURES, parseCalibration } from './parseCalibration';
import { neutralProfile } from './testing/fixtures';

const parseValue = (value: unknown) => parseCalibration(JSON.stringify(value));

describe('parseCalibration of unreadable input', () => {
  it.each([
    ['no text', undefined],
    ['null', null],
    ['an empty text', ''],
    ['text that is not JSON', '{"sensitivity": 0.7'],
    ['the JSON value null', 'null'],
    ['a JSON array', '[{"sensitivity": 0.7}]'],
    ['a JSON text', '"sensitivity"'],
    ['a JSON number', '42'],
  ])('gives a fresh default record for %s', (_name, text) => {
    const record = parseCalibration(text);
    expect(record).toEqual(DEFAULT_CALIBRATION);
    // Keys of an array or text must not leak into the record as "0", "1", ...
    expect(Object.keys(record)).toEqual(Object.keys(DEFAULT_CALIBRATION));
    expect(record.gestureThresholds).not.toBe(DEFAULT_CALIBRATION.gestureThresholds);
    expect(record.axisMultipliers).not.toBe(DEFAULT_CALIBRATION.axisMultipliers);
  });

  it('hands out maps that are not shared between two default records', () => {
    const first = parseCalibration();
    const second = parseCalibration();
    first.gestureThresholds.smile = 0.5;
    first.axisMultipliers.eyeX = -1;
    first.skippedGestures.pinch = { skippedAt: TIME_ZERO_ISO };
    expect(second).toEqual(DEFAULT_CALIBRATION);
  });
});

describe('parseCalibration of the engine settings', () => {
  it.each([
    ['sensitivity', '0.7', 0.5],
    ['sensitivity', 3, 1],
    ['sensitivity', -1, 0],
    ['sensitivity', true, 0.5],
    ['activationHoldMs', 5000, 1200],
    ['activationHoldMs', 99.5, 120],
    ['activationHoldMs', 300.5, 301],
    ['activationHoldMs', null, 220],
    ['cooldownMs', 60.4, 60],
    ['cooldownMs', 2000, 1000],
    ['neutralZone', 0.5, 0.4],
    ['neutralZone', 0.001, 0.02],
    ['neutralZone', '0.2', 0.12],
  ])('%s given as %j reads %j', (field, given, expected) => {
    expect(parseValue({ [field]: given })[field as keyof CalibrationProfile]).toBe(expected);
  });

  it('always writes version 3, whatever the record says', () => {
    expect(parseValue({ version: 2 }).version).toBe(3);
  });
});

describe('parseCalibration of the maps', () => {
  it('keeps only thresholds that are numbers above 0, under any key', () => {
    const record = parseValue({ gestureThresholds: { smile: 0, pinch: -0.2, wave: 0.3, eye_left: '0.1' } });
    expect(record.gestureThresholds).toEqual({ wave: 0.3 });
  });

  it('keeps a multiplier of -1 only when it is exactly the number -1', () => {
    const record = parseValue({ axisMultipliers: { eyeX: -1, eyeY: -2, headYaw: '-1' } });
    expect(record.axisMultipliers).toEqual({
      eyeX: -1,
      eyeY: 1,
      headYaw: 1,
      headPitch: 1,
      headRoll: 1,
      handPointX: 1,
    });
  });

  it('repairs calibrated entries and drops entries that are not objects', () => {
    const record = parseValue({
      calibratedGestures: {
        smile: { confidence: 1.4, measuredValue: -0.4, noiseFloor: -1, signalToNoise: 5 },
        pinch: true,
        wave: { confidence: '0.9', calibratedAt: 7 },
        thumbs_up: [0.9],
      },
    });
    expect(record.calibratedGestures).toEqual({
      smile: { confidence: 1, calibratedAt: TIME_ZERO_ISO, measuredValue: 0.4, noiseFloor: 0, signalToNoise: 5 },
      wave: { confidence: 0, calibratedAt: TIME_ZERO_ISO },
    });
  });

  it('keeps skipped entries only under the 32 gesture keys', () => {
    const record = parseValue({
      skippedGestures: { pinch: { skippedAt: '2026-02-01T00:00:00.000Z' }, wave: {}, smile: {}, jaw_left: 'x' },
    });
    expect(record.skippedGestures).toEqual({
      pinch: { skippedAt: '2026-02-01T00:00:00.000Z' },
      smile: { skippedAt: TIME_ZERO_ISO },
    });
  });

  it('keeps map keys such as "__proto__" and "constructor" as plain entries', () => {
    const text =
      '{"gestureThresholds":{"__proto__":0.3,"constructor":0.2},' +
      '"calibratedGestures":{"__proto__":{"confidence":0.9}},"__proto__":{"polluted":true}}';
    const record = parseCalibration(text);
    expect(Object.getPrototypeOf(record.gestureThresholds)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
    expect(Object.hasOwn(record.gestureThresholds, '__proto__')).toBe(true);
    expect(JSON.stringify(record.gestureThresholds)).toBe('{"__proto__":0.3,"constructor":0.2}');
    expect(Object.keys(record.calibratedGestures)).toEqual(['__proto__']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('parseCalibration of the neutral profile and camera', () => {
  it('repairs each neutral field and leaves out a neutral profile that is not an object', () => {
    const record = parseValue({
      neutralProfile: { eyeX: -0.2, eyeXNoise: -0.1, headYawNoise: '1', trackingQuality: 2, sampleCount: 29.5 },
    });
    expect(record.neutralProfile).toEqual({
      eyeX: -0.2,
      eyeY: 0,
      headYaw: 0,
      headPitch: 0,
      headRoll: 0,
      eyeXNoise: 0,
      eyeYNoise: 0,
      headYawNoise: 0,
      headPitchNoise: 0,
      headRollNoise: 0,
      trackingQuality: 1,
      sampleCount: 30,
    });
    expect('neutralProfile' in parseValue({ neutralProfile: 'x' })).toBe(false);
    expect('neutralProfile' in parseValue({ neutralProfile: null })).toBe(false);
  });

  it.each([
    ['a blank key gives no camera', { key: '   ', label: 'Cam' }, undefined],
    ['a key that is not text gives no camera', { key: 5 }, undefined],
    ['a blank label reads "Camera"', { key: 'k', label: '  ' }, { key: 'k', label: 'Camera', facingMode: 'unknown' }],
    [
      'a label is trimmed',
      { key: ' k ', label: '  Desk ', facingMode: 'user' },
      { key: ' k ', label: 'Desk', facingMode: 'user' },
    ],
    [
      'an unknown facing mode reads "unknown"',
      { key: 'k', label: 'L', facingMode: 'USER' },
      { key: 'k', label: 'L', facingMode: 'unknown' },
    ],
    [
      'a key of 200 characters is cut to 160',
      { key: 'k'.repeat(200), facingMode: 'environment' },
      { key: 'k'.repeat(160), label: 'Camera', facingMode: 'environment' },
    ],
    [
      'a label is cut to 120 characters',
      { key: 'k', label: 'L'.repeat(130) },
      { key: 'k', label: 'L'.repeat(120), facingMode: 'unknown' },
    ],
  ])('%s', (_name, camera, expected) => {
    const record = parseValue({ camera });
    expect(record.camera).toEqual(expected);
    expect('camera' in record).toBe(expected !== undefined);
  });
});

describe('parseCalibration of grade, dates and unknown keys', () => {
  it('keeps a stored grade without recomputing it, and reads anything else as "UNRATED"', () => {
    expect(parseValue({ quality: 'GOOD' }).quality).toBe('GOOD');
    expect(isCalibrationComplete(parseValue({ quality: 'GOOD' }))).toBe(false);
    expect(parseValue({ quality: 'good' }).quality).toBe('UNRATED');
  });

  it('keeps texts for the optional dates and ids and leaves out anything else', () => {
    const record = parseValue({ completedAt: 5, accountProfileId: 'acc-1', accountSyncedAt: null, updatedAt: 9 });
    expect(record.accountProfileId).toBe('acc-1');
    expect(record.updatedAt).toBe(TIME_ZERO_ISO);
    expect('completedAt' in record).toBe(false);
    expect('accountSyncedAt' in record).toBe(false);
  });

  it('carries unknown top-level keys unchanged', () => {
    const record = parseValue({ futureField: { nested: [1, 'two'] }, note: 'kept' }) as unknown as Record<
      string,
      unknown
    >;
    expect(record.futureField).toEqual({ nested: [1, 'two'] });
    expect(record.note).toBe('kept');
  });
});

describe('parseCalibration migration of records made before the nine newer gestures', () => {
  const completedAt = '2025-05-05T10:00:00.000Z';
  const olderRecord = (overrides: Record<string, unknown> = {}) => ({
    neutralProfile: neutralProfile(),
    completedAt,
    gestureThresholds: { eye_left: 0.05 },
    calibratedGestures: { eye_left: { confidence: 0.8, calibratedAt: completedAt } },
    skippedGestures: Object.fromEntries(LEGACY_GESTURES.slice(1).map((key) => [key, { skippedAt: completedAt }])),
    ...overrides,
  });

  it('adds the nine newer gestures as skipped at the completion date, which makes the record complete', () => {
    const record = parseValue(olderRecord());
    for (const key of NEWER_GESTURES) expect(record.skippedGestures[key]).toEqual({ skippedAt: completedAt });
    expect(isCalibrationComplete(record)).toBe(true);
  });

  it('leaves a newer gesture that already has an entry alone', () => {
    const record = parseValue(
      olderRecord({
        gestureThresholds: { eye_left: 0.05, pinch: 0.6 },
        calibratedGestures: {
          eye_left: { confidence: 0.8, calibratedAt: completedAt },
          pinch: { confidence: 0.9, calibratedAt: completedAt },
        },
      }),
    );
    expect(record.skippedGestures.pinch).toBeUndefined();
    expect(record.calibratedGestures.pinch?.confidence).toBe(0.9);
  });

  it.each([
    ['without completedAt', olderRecord({ completedAt: undefined })],
    ['with completedAt that is not text', olderRecord({ completedAt: 1 })],
    [
      'with one older gesture lacking both entries',
      olderRecord({
        skippedGestures: Object.fromEntries(LEGACY_GESTURES.slice(2).map((key) => [key, { skippedAt: completedAt }])),
      }),
    ],
  ])('adds nothing %s', (_name, input) => {
    const record = parseValue(input);
    for (const key of NEWER_GESTURES) expect(record.skippedGestures[key]).toBeUndefined();
    expect(isCalibrationComplete(record)).toBe(false);
  });
});

// ---- Properties over generated junk ---------------------------------------------------------

/** mulberry32: a small seeded generator so that failures repeat. */
function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const FIELD_NAMES = [
  'version',
  'sensitivity',
  'activationHoldMs',
  'cooldownMs',
  'neutralZone',
  'gestureThresholds',
  'axisMultipliers',
  'calibratedGestures',
  'skippedGestures',
  'neutralProfile',
  'camera',
  'quality',
  'completedAt',
  'accountProfileId',
  'accountSyncedAt',
  'updatedAt',
];
const INNER_NAMES = [
  'confidence',
  'calibratedAt',
  'measuredValue',
  'noiseFloor',
  'signalToNoise',
  'skippedAt',
  'key',
  'label',
  'facingMode',
  'eyeX',
  'eyeY',
  'headYaw',
  'headPitch',
  'headRoll',
  'handPointX',
  'eyeXNoise',
  'headRollNoise',
  'trackingQuality',
  'sampleCount',
];
const ODD_KEYS = ['__proto__', 'constructor', 'toString', 'hasOwnProperty', '', '0', 'extra'];
const TEXTS = [
  '',
  '   ',
  '0.7',
  '-1',
  'GOOD',
  'FAIR',
  'EXCELLENT',
  'user',
  'environment',
  'x'.repeat(200),
  '2026-01-01T00:00:00.000Z',
];
const NUMBERS = [0, -0, 1, -1, -2, 0.39, 0.4, 99, 99.5, 120, 1200, 5000, -1e300, 1e300, 0.02, 0.5, 3.5];

function junk(random: () => number, depth: number): unknown {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  const roll = random();
  if (depth <= 0 || roll < 0.45) {
    const leaf = random();
    if (leaf < 0.35) return random() < 0.5 ? pick(NUMBERS) : (random() - 0.5) * 10 ** Math.floor(random() * 6);
    if (leaf < 0.6) return pick(TEXTS);
    if (leaf < 0.75) return random() < 0.5;
    return null;
  }
  if (roll < 0.55) return Array.from({ length: Math.floor(random() * 4) }, () => junk(random, depth - 1));
  const names = [...FIELD_NAMES, ...INNER_NAMES, ...CALIBRATION_GESTURE_ORDER, ...ODD_KEYS];
  const object: Record<string, unknown> = {};
  const size = Math.floor(random() * 8);
  for (let i = 0; i < size; i += 1) {
    Object.defineProperty(object, pick(names), {
      value: junk(random, depth - 1),
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return object;
}

function junkText(random: () => number): string {
  const text = JSON.stringify(junk(random, 4)) ?? '';
  // Some texts are cut short, as a damaged storage entry would be.
  return random() < 0.15 ? text.slice(0, Math.floor(random() * text.length)) : text;
}

const inRange = (value: unknown, low: number, high: number) =>
  typeof value === 'number' && Number.isFinite(value) && value >= low && value <= high;

function expectWellFormed(record: CalibrationProfile): void {
  expect(record.version).toBe(3);
  expect(inRange(record.sensitivity, 0, 1)).toBe(true);
  expect(Number.isInteger(record.activationHoldMs) && inRange(record.activationHoldMs, 120, 1200)).toBe(true);
  expect(Number.isInteger(record.cooldownMs) && inRange(record.cooldownMs, 60, 1000)).toBe(true);
  expect(inRange(record.neutralZone, 0.02, 0.4)).toBe(true);
  for (const value of Object.values(record.gestureThresholds))
    expect(inRange(value, Number.MIN_VALUE, Infinity)).toBe(true);
  for (const axis of AXIS_MULTIPLIER_KEYS) expect([1, -1]).toContain(record.axisMultipliers[axis]);
  for (const entry of Object.values(record.calibratedGestures)) {
    expect(inRange(entry?.confidence, 0, 1)).toBe(true);
    expect(typeof entry?.calibratedAt).toBe('string');
    for (const field of ['measuredValue', 'noiseFloor', 'signalToNoise'] as const) {
      if (entry?.[field] !== undefined) expect(inRange(entry[field], 0, Infinity)).toBe(true);
    }
  }
  for (const [key, entry] of Object.entries(record.skippedGestures)) {
    expect(isCalibrationGestureKey(key)).toBe(true);
    expect(typeof entry?.skippedAt).toBe('string');
  }
  const neutral = record.neutralProfile;
  if (neutral !== undefined) {
    for (const value of Object.values(neutral)) expect(Number.isFinite(value)).toBe(true);
    for (const field of ['eyeXNoise', 'eyeYNoise', 'headYawNoise', 'headPitchNoise', 'headRollNoise'] as const) {
      expect(neutral[field]).toBeGreaterThanOrEqual(0);
    }
    expect(inRange(neutral.trackingQuality, 0, 1)).toBe(true);
    expect(Number.isInteger(neutral.sampleCount) && neutral.sampleCount >= 0).toBe(true);
  }
  if (record.camera !== undefined) {
    expect(record.camera.key.trim()).not.toBe('');
    expect(record.camera.key.length).toBeLessThanOrEqual(160);
    expect(record.camera.label.length).toBeGreaterThan(0);
    expect(record.camera.label.length).toBeLessThanOrEqual(120);
    expect(['user', 'environment', 'unknown']).toContain(record.camera.facingMode);
  }
  expect(['UNRATED', 'FAIR', 'GOOD', 'EXCELLENT']).toContain(record.quality);
  expect(typeof record.updatedAt).toBe('string');
}

describe('parseCalibration over generated junk', () => {
  const cases = Array.from({ length: 400 }, (_, index) => junkText(seededRandom(1000 + index)));

  it('never throws and keeps every field within its range', () => {
    for (const text of cases) expectWellFormed(parseCalibration(text));
  });

  it('changes nothing when it reads its own output again', () => {
    for (const text of cases) {
      const once = JSON.stringify(parseCalibration(text));
      expect(JSON.stringify(parseCalibration(once)), text).toBe(once);
    }
  });

  it('repairs records whose known fields all hold junk', () => {
    const random = seededRandom(7);
    for (let i = 0; i < 200; i += 1) {
      const input = Object.fromEntries(FIELD_NAMES.map((field) => [field, junk(random, 3)]));
      const record = parseValue(input);
      expectWellFormed(record);
      expect(JSON.stringify(parseCalibration(JSON.stringify(record)))).toBe(JSON.stringify(record));
    }
  });
});
