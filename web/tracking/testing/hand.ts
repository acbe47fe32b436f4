/**
 * Test fixture for the hand: 21 points driven by the five finger extensions and the directions
 * in which the fingers, the index and the thumb point. Each finger's tip is placed so that the
 * engine's extension measure reads exactly the requested value.
 */
import type { LandmarkPoint } from '../math';
import type { HandFrameInput } from '../types';

export type Extensions = readonly [thumb: number, index: number, middle: number, ring: number, little: number];

export interface HandOptions {
  wrist?: { x: number; y: number };
  /** Wrist to the middle finger's base. */
  palmLength?: number;
  extensions?: Extensions;
  /** Direction of the palm and fingers in image degrees: 0 right, 90 down, -90 up. */
  fingerAngleDeg?: number;
  /** Direction of the index finger; the other fingers' by default. */
  indexAngleDeg?: number;
  /** Direction of the thumb; 45 degrees to the index side of the fingers by default. */
  thumbAngleDeg?: number;
  pointCount?: number;
}

interface Vec {
  x: number;
  y: number;
}

const add = (a: Vec, b: Vec, scale = 1): Vec => ({ x: a.x + b.x * scale, y: a.y + b.y * scale });
const direction = (deg: number): Vec => ({ x: Math.cos((deg * Math.PI) / 180), y: Math.sin((deg * Math.PI) / 180) });
const rotate = (v: Vec, deg: number): Vec => {
  const [c, s] = [Math.cos((deg * Math.PI) / 180), Math.sin((deg * Math.PI) / 180)];
  return { x: v.x * c - v.y * s, y: v.x * s + v.y * c };
};

/**
 * Tip placement for a target extension: from 0.28 on the reach part is saturated and the angle at
 * the joint carries the rest (125..170 degrees); below it the joint is bent past 125 degrees and
 * the tip's reach from the wrist carries the value.
 */
function tipFor(wrist: Vec, base: Vec, joint: Vec, extension: number): Vec {
  const e = Math.min(1, Math.max(0, extension));
  const angleDeg = e >= 0.28 ? 125 + (45 * (e - 0.28)) / 0.72 : 100;
  const reachRatio = e >= 0.28 ? 1.45 : 1.02 + e;
  const along = { x: joint.x - base.x, y: joint.y - base.y };
  const length = Math.hypot(along.x, along.y);
  const dir = rotate({ x: along.x / length, y: along.y / length }, 180 - angleDeg);
  // Solve |joint + s * dir - wrist| = reachRatio * |joint - wrist| for s > 0.
  const rel = { x: joint.x - wrist.x, y: joint.y - wrist.y };
  const b = dir.x * rel.x + dir.y * rel.y;
  const c = (rel.x * rel.x + rel.y * rel.y) * (1 - reachRatio * reachRatio);
  const s = -b + Math.sqrt(b * b - c);
  return add(joint, dir, s);
}

export function buildHand(options: HandOptions = {}): LandmarkPoint[] {
  const wrist = options.wrist ?? { x: 0.7, y: 0.75 };
  const palm = options.palmLength ?? 0.1;
  const [thumb, index, middle, ring, little] = options.extensions ?? [1, 1, 1, 1, 1];
  const fingerDeg = options.fingerAngleDeg ?? -90;
  const up = direction(fingerDeg);
  // Across the palm, from the index side towards the little finger.
  const across = direction(fingerDeg + 90);
  const at = (alongPalm: number, acrossPalm: number): Vec =>
    add(add(wrist, up, alongPalm * palm), across, acrossPalm * palm);

  const points: Vec[] = Array.from({ length: 21 }, () => ({ ...wrist }));
  const finger = (baseIndex: number, base: Vec, angleDeg: number, extension: number, isThumb = false): void => {
    const joint = add(base, direction(angleDeg), (isThumb ? 0.35 : 0.45) * palm);
    const tip = tipFor(wrist, base, joint, extension);
    points[baseIndex] = base;
    if (isThumb) {
      points[baseIndex + 1] = joint;
      points[baseIndex + 2] = tip;
    } else {
      points[baseIndex + 1] = joint;
      points[baseIndex + 2] = { x: (joint.x + tip.x) / 2, y: (joint.y + tip.y) / 2 };
      points[baseIndex + 3] = tip;
    }
  };

  points[1] = at(0.3, -0.35);
  finger(2, at(0.55, -0.55), options.thumbAngleDeg ?? fingerDeg - 45, thumb, true);
  finger(5, at(0.95, -0.3), options.indexAngleDeg ?? fingerDeg, index);
  finger(9, at(1, 0), fingerDeg, middle);
  finger(13, at(0.95, 0.25), fingerDeg, ring);
  finger(17, at(0.85, 0.48), fingerDeg, little);

  return points.slice(0, options.pointCount ?? 21).map((p) => ({ x: p.x, y: p.y, z: 0 }));
}

export function handFrame(options: HandOptions = {}): HandFrameInput {
  return { landmarks: buildHand(options) };
}

export const NO_HAND: HandFrameInput = { landmarks: null };

/** Poses the scenarios use, as hand options. */
export const HAND_POSES = {
  openPalm: { extensions: [1, 1, 1, 1, 1] },
  fist: { extensions: [0, 0, 0, 0, 0] },
  thumbsUp: { extensions: [1, 0, 0, 0, 0], thumbAngleDeg: -90 },
  pointLeft: { extensions: [0.3, 1, 0, 0, 0], indexAngleDeg: 180 },
  pointRight: { extensions: [0.3, 1, 0, 0, 0], indexAngleDeg: 0 },
  peace: { extensions: [0.5, 1, 1, 0, 0] },
} as const satisfies Record<string, HandOptions>;
