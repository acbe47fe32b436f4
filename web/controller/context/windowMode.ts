/**
 * The controller window's two shapes. Compact: a 360 x 132 strip near the top right of its
 * monitor, on top, never taking the keyboard focus (so clicks on its buttons leave the focus in the
 * controlled application). Full: 980 x 760, centred, not on top, focusable.
 *
 * Sizes and positions are logical pixels; monitors arrive in physical pixels with a scale factor.
 */
import { usableScale } from '../../mapper/mapperGeometry';
import type { LogicalPosition, LogicalSize, Monitor, ShellWindow } from '../../shell/window';

export const COMPACT_SIZE: LogicalSize = { width: 360, height: 132 };
export const FULL_SIZE: LogicalSize = { width: 980, height: 760 };

/** Gap to the monitor's top edge, and the strip's width plus its gap to the right edge. */
const COMPACT_TOP_OFFSET = 28;
const COMPACT_RIGHT_SPAN = 380;
const COMPACT_MIN_LEFT_OFFSET = 16;

/**
 * The strip's top-left corner on the whole monitor area (not its work area): 20 px from the right
 * edge and 28 px below the top, but never closer than 16 px to the left edge. None without a
 * monitor.
 */
export function compactPosition(monitor: Monitor | null | undefined): LogicalPosition | null {
  if (!monitor) return null;
  const scale = usableScale(monitor.scaleFactor);
  const left = monitor.position.x / scale;
  const top = monitor.position.y / scale;
  const width = monitor.size.width / scale;
  return { x: left + Math.max(COMPACT_MIN_LEFT_OFFSET, width - COMPACT_RIGHT_SPAN), y: top + COMPACT_TOP_OFFSET };
}

/** The window operations the two shapes need. */
export type ModeWindow = Pick<
  ShellWindow,
  'setSize' | 'setAlwaysOnTop' | 'currentMonitor' | 'setPosition' | 'setFocusable' | 'center'
>;

/**
 * Gives the window one of its two shapes, each step awaited in order; the first step that fails
 * ends the sequence and rejects with its failure. Without a monitor the strip is not moved.
 */
export async function applyWindowMode(window: ModeWindow, compact: boolean): Promise<void> {
  if (compact) {
    await window.setSize(COMPACT_SIZE);
    await window.setAlwaysOnTop(true);
    const position = compactPosition(await window.currentMonitor());
    if (position) await window.setPosition(position);
    await window.setFocusable(false);
  } else {
    // Focusable first: a window that refuses the focus must never be left at full size.
    await window.setFocusable(true);
    await window.setAlwaysOnTop(false);
    await window.setSize(FULL_SIZE);
    await window.center();
  }
}
