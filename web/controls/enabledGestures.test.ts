import { describe, expect, it } from 'vitest';
import { CALIBRATION_GESTURE_ORDER } from '../calibration/calibrationProfile';
import { parseCalibration } from '../calibration/parseCalibration';
import type { BootstrapData } from '../service/serviceTypes';
import type { GestureKey } from '../tracking/vocabulary';
import { gesturesToEnable } from './enabledGestures';
import { action, binding, controlSet } from './testing/fixtures';

/** A record with the given gestures measured and every other gesture skipped. */
function calibrationMeasuring(measured: GestureKey[], { complete = true } = {}) {
  const at = '2026-01-01T00:00:00.000Z';
  const rest = CALIBRATION_GESTURE_ORDER.filter((key) => !measured.includes(key));
  return parseCalibration(
    JSON.stringify({
      neutralProfile: complete ? { sampleCount: 30 } : undefined,
      calibratedGestures: Object.fromEntries(measured.map((key) => [key, { confidence: 0.9, calibratedAt: at }])),
      gestureThresholds: Object.fromEntries(measured.map((key) => [key, 0.2])),
      skippedGestures: Object.fromEntries(rest.map((key) => [key, { skippedAt: at }])),
    }),
  );
}

function bootstrapWith(gestures: Array<[GestureKey, boolean]>): BootstrapData {
  return {
    protocol: { version: 1, minSupported: 1 },
    account: {},
    device: { id: 'device-1' },
    profile: controlSet([]),
    gestures: gestures.map(([key, globallyEnabled]) => ({ key, displayName: key, globallyEnabled })),
  };
}

const chord = () => [action('KEYBOARD_CHORD', 0, { keys: ['a'] })];

describe('gesturesToEnable', () => {
  const calibration = calibrationMeasuring(['smile', 'head_left', 'pinch', 'mouth_open']);
  const bootstrap = bootstrapWith([
    ['smile', true],
    ['head_left', true],
    ['pinch', false],
    ['mouth_open', true],
    ['eye_up', true],
  ]);

  it('lists bound gestures that are switched on, measured and have actions, in binding order', () => {
    const set = controlSet([
      binding('mouth_open', chord()),
      binding('pinch', chord()), // switched off on the account
      binding('eye_up', chord()), // skipped in the calibration
      binding('head_left', []), // nothing to do
      binding('smile', chord()),
    ]);
    expect(gesturesToEnable(set, bootstrap, calibration)).toEqual(['mouth_open', 'smile']);
  });

  it('takes a later enabled binding when the first one of the gesture is disabled', () => {
    const set = controlSet([binding('smile', chord(), false), binding('smile', chord(), true)]);
    expect(gesturesToEnable(set, bootstrap, calibration)).toEqual(['smile']);
  });

  it('lists a gesture bound twice twice', () => {
    const set = controlSet([binding('smile', chord()), binding('smile', chord())]);
    expect(gesturesToEnable(set, bootstrap, calibration)).toEqual(['smile', 'smile']);
  });

  it('is empty for an incomplete calibration even when the set binds gestures', () => {
    const set = controlSet([binding('smile', chord())]);
    const incomplete = calibrationMeasuring(['smile'], { complete: false });
    expect(gesturesToEnable(set, bootstrap, incomplete)).toEqual([]);
  });

  it('skips entries that are not records in the bindings, their actions and the gestures', () => {
    const set = controlSet([
      null,
      binding('smile', [null, 'text'] as unknown as ReturnType<typeof chord>), // no action record left
      'binding',
      binding('mouth_open', [null, ...chord()] as ReturnType<typeof chord>),
    ] as unknown as Parameters<typeof controlSet>[0]);
    const gestures = [null, 7, ...bootstrap.gestures] as unknown as BootstrapData['gestures'];
    expect(gesturesToEnable(set, { ...bootstrap, gestures }, calibration)).toEqual(['mouth_open']);
    expect(gesturesToEnable(controlSet('none' as never), bootstrap, calibration)).toEqual([]);
  });

  it('is empty without a Control Set or bootstrap data', () => {
    const set = controlSet([binding('smile', chord())]);
    expect(gesturesToEnable(undefined, bootstrap, calibration)).toEqual([]);
    expect(gesturesToEnable(set, null, calibration)).toEqual([]);
  });
});
