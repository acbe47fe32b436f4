/** The dispatch of fired gestures, the Control-Set choice and the foreground-window polling. */
import type { EngineSnapshot } from '../tracking/gestureEngine';
import type { ControllerContext } from './context';

/** The control branch of the snapshot handler. */
export async function dispatchFiredGestures(_ctx: ControllerContext, _snapshot: EngineSnapshot): Promise<void> {}

/** The Control-Set select. */
export function chooseControlSet(_ctx: ControllerContext, _id: string): void {}

/** Runs whenever the Control-Set list, the selection or `controlActive` changes. */
export function syncActiveControlSet(_ctx: ControllerContext): void {}

/** Polls the foreground window while control is on; returns the function that stops it. */
export function pollActiveWindow(_ctx: ControllerContext): () => void {
  return () => {};
}
