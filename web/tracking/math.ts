/** Small numeric helpers shared by the feature, baseline and threshold stages. All pure. */

/** One landmark as the landmarkers deliver it: fractions of the frame, x to the right, y down. */
export interface LandmarkPoint {
  readonly x: number;
  readonly y: number;
  readonly z?: number;
}

/** A landmark list as delivered; entries may be missing when the data is damaged. */
export type LandmarkList = ReadonlyArray<LandmarkPoint | null | undefined>;

/** One blendshape category of the face landmarker. */
export interface BlendshapeCategory {
  readonly categoryName: string;
  readonly score: number;
}

export function clamp(value: number, low = 0, high = 1): number {
  return Math.min(high, Math.max(low, value));
}

/** Linear interpolation with t clamped to 0..1, so the result always lies between a and b. */
export function lerp(a: number, b: number, t: number): number {
  return a + (b - a) * clamp(t);
}

export function safeDivide(numerator: number, denominator: number, fallback = 0): number {
  return Math.abs(denominator) < 1e-8 ? fallback : numerator / denominator;
}

export function mean(values: readonly number[]): number {
  if (values.length === 0) return 0;
  let sum = 0;
  for (const value of values) sum += value;
  return sum / values.length;
}

export function distance2d(p: LandmarkPoint, q: LandmarkPoint): number {
  return Math.hypot(p.x - q.x, p.y - q.y);
}

export function midpoint(p: LandmarkPoint, q: LandmarkPoint): LandmarkPoint {
  return { x: (p.x + q.x) / 2, y: (p.y + q.y) / 2 };
}

/** Angle in degrees at `vertex` between the rays towards `a` and `b`; 0 when either ray is degenerate. */
export function jointAngle(a: LandmarkPoint, vertex: LandmarkPoint, b: LandmarkPoint): number {
  const ux = a.x - vertex.x;
  const uy = a.y - vertex.y;
  const vx = b.x - vertex.x;
  const vy = b.y - vertex.y;
  const lengths = Math.hypot(ux, uy) * Math.hypot(vx, vy);
  if (lengths <= 1e-8) return 0;
  return (Math.acos(clamp((ux * vx + uy * vy) / lengths, -1, 1)) * 180) / Math.PI;
}

/**
 * The point at `index`, or undefined when the list or the entry is missing. A point whose x or y
 * is not a finite number counts as missing, so a damaged landmark cannot spread NaN into the
 * smoothed features and the baseline.
 */
export function landmarkAt(points: LandmarkList | null | undefined, index: number): LandmarkPoint | undefined {
  const point = points?.[index];
  if (!point || !Number.isFinite(point.x) || !Number.isFinite(point.y)) return undefined;
  return point;
}

/**
 * The score of the first category with this name; 0 when the list is missing, holds no such
 * category, or its score is not a finite number.
 */
export function blendshapeScore(categories: readonly BlendshapeCategory[] | null | undefined, name: string): number {
  if (!categories) return 0;
  for (const category of categories) {
    if (category?.categoryName === name) {
      return Number.isFinite(category.score) ? category.score : 0;
    }
  }
  return 0;
}
