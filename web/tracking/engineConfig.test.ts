import { describe, expect, it } from 'vitest';
import { DEFAULT_ENGINE_CONFIG, mergeEngineConfig } from './engineConfig';
import { ENGINE_GESTURE_ORDER } from './vocabulary';

describe('engine configuration', () => {
  it('has the documented defaults', () => {
    expect(DEFAULT_ENGINE_CONFIG).toEqual({
      sensitivity: 0.5,
      activationHoldMs: 220,
      cooldownMs: 140,
      neutralZone: 0.12,
      autoCenterSamples: 30,
      autoCenterMaxMovement: 0.075,
      singleGestureAtATime: true,
      enabledGestures: [...ENGINE_GESTURE_ORDER],
      gestureThresholds: {},
      axisMultipliers: { eyeX: 1, eyeY: 1, headYaw: 1, headPitch: 1, headRoll: 1, handPointX: 1 },
      hysteresisReleaseRatio: 0.62,
    });
  });

  it('merges axis multipliers key by key: only eyeX given keeps the other five at 1', () => {
    const config = mergeEngineConfig(DEFAULT_ENGINE_CONFIG, { axisMultipliers: { eyeX: -1 } });
    expect(config.axisMultipliers).toEqual({ eyeX: -1, eyeY: 1, headYaw: 1, headPitch: 1, headRoll: 1, handPointX: 1 });
  });

  it('replaces given fields over the current configuration and keeps the rest', () => {
    const current = mergeEngineConfig(undefined, { sensitivity: 0.8, axisMultipliers: { headYaw: -1 } });
    const next = mergeEngineConfig(current, {
      activationHoldMs: 400,
      enabledGestures: ['smile'],
      axisMultipliers: { eyeY: -1 },
      sensitivity: undefined,
    });
    expect(next.sensitivity).toBe(0.8);
    expect(next.activationHoldMs).toBe(400);
    expect(next.enabledGestures).toEqual(['smile']);
    expect(next.axisMultipliers).toMatchObject({ headYaw: -1, eyeY: -1, eyeX: 1 });
  });

  it('hands out its own lists and maps, so neither the defaults nor the patch change it later', () => {
    const thresholds = { smile: 0.5 };
    const enabled = ['smile' as const];
    const config = mergeEngineConfig(undefined, { gestureThresholds: thresholds, enabledGestures: enabled });
    thresholds.smile = 0.9;
    enabled.push('smile');
    config.enabledGestures.length = 0;
    config.axisMultipliers.eyeX = -1;
    expect(config.gestureThresholds).toEqual({ smile: 0.5 });
    expect(DEFAULT_ENGINE_CONFIG.enabledGestures).toHaveLength(32);
    expect(DEFAULT_ENGINE_CONFIG.axisMultipliers.eyeX).toBe(1);
    expect(mergeEngineConfig().enabledGestures).not.toBe(DEFAULT_ENGINE_CONFIG.enabledGestures);
  });
});
