/** Screen areas: clamping to the target window and building one from a pointer drag. */
import type { Region } from './controlSet';

/** The value clamped to 0..1; anything that is not a finite number (numeric texts included) is 0. */
export function clampFraction(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  return Math.min(1, Math.max(0, value));
}

/**
 * A copy that lies inside the window: x and y clamped first, then width and height cut so the
 * area ends at the right and bottom edges at the latest. Every other field is copied unchanged.
 */
export function normaliseRegion<R extends Region>(region: R): R {
  const x = clampFraction(region.x);
  const y = clampFraction(region.y);
  return {
    ...region,
    x,
    y,
    width: Math.min(clampFraction(region.width), 1 - x),
    height: Math.min(clampFraction(region.height), 1 - y),
  };
}

/** The area spanned by two drag corners given in any order. */
export function regionFromDrag(id: string, name: string, x1: number, y1: number, x2: number, y2: number): Region {
  return normaliseRegion({
    id,
    name,
    x: Math.min(x1, x2),
    y: Math.min(y1, y2),
    width: Math.abs(x2 - x1),
    height: Math.abs(y2 - y1),
  });
}
