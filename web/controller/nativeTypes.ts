/** The records the native commands answer with, as the page receives them. */

/** The foreground window; coordinates in physical screen pixels. */
export interface ActiveWindowInfo {
  appName: string;
  title: string;
  processPath: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Answer of `execute_control_actions`: one error text per skipped action, in action order. */
export interface ControlActionsResult {
  executed: number;
  skipped: number;
  errors: string[];
}

export type { DownloadEvent, UpdateSummary } from './updateTypes';
