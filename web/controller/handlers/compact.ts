/**
 * Compact mode of the main window: the flag (both copies) and the window's shape change together.
 *
 * Changes run one after another: a stop that arrives while the strip is still being made must not
 * interleave its steps with it (a full-size window that refuses the focus). When a window step
 * fails, the window is put back into the shape it had and the flag follows it, so the view and
 * the window always agree; the failure shows in the error banner.
 */
import { errorText } from '../../shell/invoke';
import type { ControllerContext } from '../context/context';
import { setCompact, type Controller } from '../context/controller';

const pendingChanges = new WeakMap<Controller, Promise<unknown>>();

/** Resolves true when the window took the requested shape; never rejects. */
export function setCompactMode(ctx: ControllerContext, compact: boolean): Promise<boolean> {
  const before = pendingChanges.get(ctx.controller) ?? Promise.resolve();
  const change = before.then(() => changeShape(ctx, compact));
  pendingChanges.set(ctx.controller, change);
  return change;
}

async function changeShape(ctx: ControllerContext, compact: boolean): Promise<boolean> {
  const previous = ctx.controller.compact;
  setCompact(ctx, compact);
  try {
    await ctx.bridge.setCompactMode(compact);
    return true;
  } catch (failure) {
    let restored: boolean;
    try {
      await ctx.bridge.setCompactMode(previous);
      restored = previous;
    } catch {
      // The window's shape is unknown: the full view holds every control and shows the banner.
      restored = false;
    }
    setCompact(ctx, restored);
    ctx.store.patch({ errorBanner: errorText(failure) || 'Wrenlow could not change its window.' });
    return false;
  }
}

export function toggleCompact(ctx: ControllerContext): Promise<boolean> {
  return setCompactMode(ctx, !ctx.controller.compact);
}

/**
 * Gives the camera picture back to the visible preview, which exists only in the full view. Runs
 * after each redraw in which `compact` or `cameraOn` changed, once the preview element is in place.
 */
export function attachPreview(ctx: ControllerContext): void {
  const { compact, cameraOn } = ctx.store.get();
  const video = ctx.controller.previewVideo;
  const stream = ctx.controller.cameraStream;
  if (compact || !cameraOn || !video || !stream) return;
  video.muted = true;
  video.playsInline = true;
  if (video.srcObject !== stream) video.srcObject = stream;
  // Only the picture is missing then; the hidden video keeps tracking.
  video.play()?.catch(() => undefined);
}

/** The compact view's one line: the last gesture and its outcome, else the gesture, else the status. */
export function compactLine(state: {
  gestureLine: string | null;
  actionLine: string | null;
  statusText: string;
}): string {
  if (state.actionLine) return `${state.gestureLine || 'Gesture'} · ${state.actionLine}`;
  return state.gestureLine || state.statusText;
}
