/** Global shortcuts, host events and the exit answer. */
import type { ControllerContext } from './context';

/** Registers the shortcuts and host-event listeners; returns the function that undoes it. */
export function installShortcutsAndEvents(_ctx: ControllerContext): () => void {
  return () => {};
}

/** The listener of "wrenlow://prepare-exit". */
export async function answerPrepareExit(_ctx: ControllerContext): Promise<void> {}
