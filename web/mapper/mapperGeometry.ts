/**
 * Where the mapper window goes: exactly over the target window, so that fractions of the mapper's
 * area are fractions of the target's. The target's rectangle comes in physical screen pixels; the
 * window is placed in logical pixels of the monitor that holds the target's centre.
 */
import type { Monitor } from '../shell/window';

export interface ScreenRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const MAPPER_MIN_WIDTH = 320;
export const MAPPER_MIN_HEIGHT = 240;

/**
 * The first monitor whose physical rectangle holds the point; left and top edges are inside, right
 * and bottom edges belong to the next monitor.
 */
export function monitorAt(monitors: readonly Monitor[], x: number, y: number): Monitor | undefined {
  return monitors.find(
    (m) =>
      x >= m.position.x && x < m.position.x + m.size.width && y >= m.position.y && y < m.position.y + m.size.height,
  );
}

/** A usable scale factor: a missing, zero, negative or non-finite one counts as 1. */
export function usableScale(factor: number | undefined): number {
  return typeof factor === 'number' && Number.isFinite(factor) && factor > 0 ? factor : 1;
}

/** The mapper's logical position and size over the target, rounded, at least 320 x 240. */
export function mapperWindowBounds(target: ScreenRect, monitors: readonly Monitor[]): ScreenRect {
  const monitor = monitorAt(monitors, target.x + target.width / 2, target.y + target.height / 2);
  const scale = usableScale(monitor?.scaleFactor);
  return {
    x: Math.round(target.x / scale),
    y: Math.round(target.y / scale),
    width: Math.max(MAPPER_MIN_WIDTH, Math.round(target.width / scale)),
    height: Math.max(MAPPER_MIN_HEIGHT, Math.round(target.height / scale)),
  };
}
