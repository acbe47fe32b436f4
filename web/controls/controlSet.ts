/**
 * The page's view of a Control Set (the service calls it a profile) and of its parts.
 *
 * Records arrive from the web service and go back to it whole when saved, so every record type
 * carries an index signature: keys this program does not interpret travel through every copy and
 * edit untouched. Edits spread the record they start from rather than rebuilding it.
 */
import type { GestureKey } from '../tracking/vocabulary';

/** The only layout this program reads; every other layout is carried through untouched. */
export const DESKTOP_LANDSCAPE = 'DESKTOP_LANDSCAPE';

export const ACTION_KINDS = [
  'KEYBOARD_CHORD',
  'KEYBOARD_SEQUENCE',
  'MOUSE_CLICK_REGION',
  'TAP_REGION',
  'MOUSE_CLICK_POINT',
  'TAP_POINT',
  'SWIPE',
  'SCROLL',
  'DIRECT_ACTION',
] as const;

export type ActionKind = (typeof ACTION_KINDS)[number];

/**
 * One action as the page holds it: the native side reads `kind` and `config`; `id` and `order`
 * are the page's own. `kind` may be a text outside `ActionKind` when the service sends one; the
 * native side refuses such kinds itself.
 */
export interface ControlAction {
  id: string;
  kind: ActionKind | (string & {});
  order: number;
  config: Record<string, unknown>;
  [key: string]: unknown;
}

/** A screen area in fractions 0..1 of the target window, origin at its top-left corner. */
export interface Region {
  id: string;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  [key: string]: unknown;
}

export interface ScreenLayout {
  layout: string;
  regions: Region[];
  [key: string]: unknown;
}

export interface GestureBinding {
  gestureKey: GestureKey;
  enabled: boolean;
  actions: ControlAction[];
  [key: string]: unknown;
}

export interface ControlSet {
  id: string;
  name: string;
  bindings: GestureBinding[];
  layouts: ScreenLayout[];
  targetLabel?: string;
  targetIdentifier?: string;
  autoSwitch?: boolean;
  [key: string]: unknown;
}
