/** Actions: their default configurations, where each kind may run, and their short texts. */
import { ACTION_KINDS, DESKTOP_LANDSCAPE, type ActionKind, type ControlAction } from './controlSet';
import { chordText } from './keyNames';

const DEFAULT_CONFIGS: Readonly<Record<ActionKind, () => Record<string, unknown>>> = {
  KEYBOARD_CHORD: () => ({ keys: [] }),
  KEYBOARD_SEQUENCE: () => ({ steps: [] }),
  MOUSE_CLICK_REGION: () => ({ regionId: '' }),
  TAP_REGION: () => ({ regionId: '' }),
  MOUSE_CLICK_POINT: () => ({ x: 0.5, y: 0.5 }),
  TAP_POINT: () => ({ x: 0.5, y: 0.5 }),
  SWIPE: () => ({ direction: 'UP', distance: 0.35, durationMs: 280 }),
  SCROLL: () => ({ direction: 'DOWN', amount: 0.35 }),
  DIRECT_ACTION: () => ({ adapterId: '', actionKey: '' }),
};

export function isActionKind(kind: string): kind is ActionKind {
  return (ACTION_KINDS as readonly string[]).includes(kind);
}

function newActionId(): string {
  return `action_${Math.random().toString(36).slice(2, 10)}`;
}

/** A new action of the kind with its default configuration; undefined for an unknown kind. */
export function createAction(kind: string, order = 0): ControlAction | undefined {
  if (!isActionKind(kind)) return undefined;
  return { id: newActionId(), kind, order, config: DEFAULT_CONFIGS[kind]() };
}

// Touch gestures belong to phone and tablet layouts, mouse clicks to the desktop one.
const TOUCH_ONLY: ReadonlySet<string> = new Set(['TAP_POINT', 'TAP_REGION', 'SWIPE']);
const MOUSE_ONLY: ReadonlySet<string> = new Set(['MOUSE_CLICK_POINT', 'MOUSE_CLICK_REGION']);

export function actionAllowedOnLayout(action: Pick<ControlAction, 'kind'>, layout: string): boolean {
  return layout === DESKTOP_LANDSCAPE ? !TOUCH_ONLY.has(action.kind) : !MOUSE_ONLY.has(action.kind);
}

/** The action's config as an object; service data that lacks one reads as empty. */
export function actionConfig(action: Pick<ControlAction, 'config'>): Record<string, unknown> {
  const config: unknown = action.config;
  return typeof config === 'object' && config !== null && !Array.isArray(config)
    ? (config as Record<string, unknown>)
    : {};
}

function optionalText(value: unknown): string {
  // A stored value of another kind is read as JavaScript writes it.
  // eslint-disable-next-line @typescript-eslint/no-base-to-string
  return value === undefined || value === null ? '' : String(value);
}

/** The short text of one action shown in the dispatch lines. */
export function describeAction(action: Pick<ControlAction, 'kind' | 'config'>): string {
  const config = actionConfig(action);
  switch (action.kind) {
    case 'KEYBOARD_CHORD': {
      const keys = Array.isArray(config.keys) ? config.keys.filter((k): k is string => typeof k === 'string') : [];
      return chordText(keys) || 'Keyboard shortcut';
    }
    case 'KEYBOARD_SEQUENCE': {
      const count = Array.isArray(config.steps) ? config.steps.length : 0;
      return count === 1 ? 'Keyboard sequence (1 step)' : `Keyboard sequence (${count} steps)`;
    }
    case 'MOUSE_CLICK_REGION':
      return 'Click mapped box';
    case 'MOUSE_CLICK_POINT':
      return 'Click screen position';
    case 'SCROLL':
      return `Scroll ${optionalText(config.direction)}`.trim();
    case 'DIRECT_ACTION':
      return optionalText(config.actionKey) || 'Direct action';
    default:
      return String(action.kind).replace(/_/g, ' ').toLowerCase();
  }
}
