/** Compact mode of the main window. */
import type { ControllerContext } from './context';

export async function toggleCompact(_ctx: ControllerContext): Promise<void> {}

/** Gives the camera picture back to the visible preview after compact mode. */
export function attachPreview(_ctx: ControllerContext): void {}
