/** Per-gesture hold and cooldown times, derived from the two base times by gesture family. */
import { clamp } from './math';
import { isEyeClosureGesture, isEyeDirectionGesture, isHandGesture, type GestureKey } from './vocabulary';

interface HoldFamily {
  readonly factor: number;
  readonly leastMs: number;
  readonly mostMs: number;
}

const EYE_DIRECTIONS: HoldFamily = { factor: 0.45, leastMs: 80, mostMs: 190 };
const NODS: HoldFamily = { factor: 1.15, leastMs: 260, mostMs: 460 };
const TURNS_AND_TILTS: HoldFamily = { factor: 0.55, leastMs: 90, mostMs: 220 };
const PUCKER: HoldFamily = { factor: 1.55, leastMs: 340, mostMs: 680 };
const EYE_CLOSURES: HoldFamily = { factor: 0.85, leastMs: 140, mostMs: 350 };
const HAND: HoldFamily = { factor: 1.0, leastMs: 160, mostMs: 400 };
const OTHER_FACE: HoldFamily = { factor: 0.75, leastMs: 110, mostMs: 320 };

function holdFamily(key: GestureKey): HoldFamily {
  if (isHandGesture(key)) return HAND;
  if (isEyeDirectionGesture(key)) return EYE_DIRECTIONS;
  if (isEyeClosureGesture(key)) return EYE_CLOSURES;
  switch (key) {
    case 'head_up':
    case 'head_down':
      return NODS;
    case 'head_left':
    case 'head_right':
    case 'head_tilt_left':
    case 'head_tilt_right':
      return TURNS_AND_TILTS;
    case 'pucker_lips':
      return PUCKER;
    default:
      return OTHER_FACE;
  }
}

/** Whole milliseconds; Math.round rounds halves up. */
export function holdTimeFor(key: GestureKey, holdMs: number): number {
  const family = holdFamily(key);
  return clamp(Math.round(holdMs * family.factor), family.leastMs, family.mostMs);
}

const MIN_COOLDOWN_MS = 45;
const HAND_COOLDOWN_CAP_MS = 180;
const FACE_COOLDOWN_CAP_MS = 120;

export function cooldownFor(key: GestureKey, cooldownMs: number): number {
  const cap = isHandGesture(key) ? HAND_COOLDOWN_CAP_MS : FACE_COOLDOWN_CAP_MS;
  return Math.max(MIN_COOLDOWN_MS, Math.min(cap, Math.round(cooldownMs * 0.18)));
}
