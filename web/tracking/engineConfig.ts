import { ENGINE_GESTURE_ORDER, type GestureKey } from './vocabulary';

/** Sign (+1 or -1) of each signed axis for one camera, applied to the centred features. */
export interface AxisMultipliers {
  eyeX: number;
  eyeY: number;
  headYaw: number;
  headPitch: number;
  headRoll: number;
  handPointX: number;
}

export const AXIS_MULTIPLIER_KEYS = [
  'eyeX',
  'eyeY',
  'headYaw',
  'headPitch',
  'headRoll',
  'handPointX',
] as const satisfies readonly (keyof AxisMultipliers)[];

/** The engine's settings. The engine clamps none of them; see the notes on each use. */
export interface EngineConfig {
  /** 0 least sensitive (highest thresholds) .. 1 most; used as a lerp t, so it acts clamped. */
  sensitivity: number;
  /** Base hold time; each gesture's own hold is derived from it by family. */
  activationHoldMs: number;
  /** Base cooldown; each gesture's own cooldown is derived from it by family. */
  cooldownMs: number;
  /** Widens or narrows the axis thresholds; acts clamped to 0.04..0.30. */
  neutralZone: number;
  /** Accepted frames after which the neutral baseline is ready. */
  autoCenterSamples: number;
  /** Largest deviation from the running neutral, on any axis, that a baseline frame may have. */
  autoCenterMaxMovement: number;
  /** At most one active gesture after conflict resolution. */
  singleGestureAtATime: boolean;
  /** Gestures that may become active; the others still get an inactive candidate. */
  enabledGestures: GestureKey[];
  /** Calibrated base thresholds; an entry counts only when finite and greater than 0. */
  gestureThresholds: Partial<Record<GestureKey, number>>;
  axisMultipliers: AxisMultipliers;
  /** Factor (acts clamped to 0.4..0.9) on the threshold of a gesture active on the previous frame. */
  hysteresisReleaseRatio: number;
}

/** A partial configuration: given fields replace, `axisMultipliers` is merged axis by axis. */
export type EngineConfigPatch = Partial<Omit<EngineConfig, 'axisMultipliers'>> & {
  axisMultipliers?: Partial<AxisMultipliers>;
};

export const DEFAULT_AXIS_MULTIPLIERS: Readonly<AxisMultipliers> = Object.freeze({
  eyeX: 1,
  eyeY: 1,
  headYaw: 1,
  headPitch: 1,
  headRoll: 1,
  handPointX: 1,
});

/**
 * The defaults, frozen so that no caller can change them for everybody; `mergeEngineConfig`
 * hands out records with their own lists and maps.
 */
export const DEFAULT_ENGINE_CONFIG: Readonly<EngineConfig> = Object.freeze({
  sensitivity: 0.5,
  activationHoldMs: 220,
  cooldownMs: 140,
  neutralZone: 0.12,
  autoCenterSamples: 30,
  autoCenterMaxMovement: 0.075,
  singleGestureAtATime: true,
  enabledGestures: Object.freeze([...ENGINE_GESTURE_ORDER]) as unknown as GestureKey[],
  gestureThresholds: Object.freeze({}) as Partial<Record<GestureKey, number>>,
  axisMultipliers: DEFAULT_AXIS_MULTIPLIERS as AxisMultipliers,
  hysteresisReleaseRatio: 0.62,
});

/**
 * Completes `patch` over `base` field by field (`axisMultipliers` key by key). A field given as
 * undefined counts as not given. The result owns fresh copies of its list and maps, so neither
 * the base nor the patch can change it afterwards.
 */
export function mergeEngineConfig(
  base: Readonly<EngineConfig> = DEFAULT_ENGINE_CONFIG,
  patch: EngineConfigPatch = {},
): EngineConfig {
  const axisMultipliers: AxisMultipliers = { ...base.axisMultipliers };
  for (const axis of AXIS_MULTIPLIER_KEYS) {
    const given = patch.axisMultipliers?.[axis];
    if (given !== undefined) axisMultipliers[axis] = given;
  }
  return {
    sensitivity: patch.sensitivity ?? base.sensitivity,
    activationHoldMs: patch.activationHoldMs ?? base.activationHoldMs,
    cooldownMs: patch.cooldownMs ?? base.cooldownMs,
    neutralZone: patch.neutralZone ?? base.neutralZone,
    autoCenterSamples: patch.autoCenterSamples ?? base.autoCenterSamples,
    autoCenterMaxMovement: patch.autoCenterMaxMovement ?? base.autoCenterMaxMovement,
    singleGestureAtATime: patch.singleGestureAtATime ?? base.singleGestureAtATime,
    enabledGestures: [...(patch.enabledGestures ?? base.enabledGestures)],
    gestureThresholds: { ...(patch.gestureThresholds ?? base.gestureThresholds) },
    axisMultipliers,
    hysteresisReleaseRatio: patch.hysteresisReleaseRatio ?? base.hysteresisReleaseRatio,
  };
}
