/**
 * A gesture binding as the Control Sets page edits it: the binding turned into the texts of its
 * form (a draft), the form read back into a draft, and a draft checked and turned into the
 * binding that is stored. Whatever the form does not edit (unknown keys of the binding and of
 * its actions, actions of kinds the form does not offer) is carried over from the stored binding.
 */
import { actionConfig } from '../controls/actions';
import { DESKTOP_LANDSCAPE, type ControlAction, type ControlSet, type GestureBinding } from '../controls/controlSet';
import { gestureTitle } from '../controls/gestureTitle';

/** The action kinds the form edits; others are kept as they are and can only be removed. */
export const EDITED_KINDS = ['KEYBOARD_CHORD', 'KEYBOARD_SEQUENCE', 'MOUSE_CLICK_REGION', 'SCROLL'] as const;
export type EditedKind = (typeof EDITED_KINDS)[number];

export const KIND_TITLES: Readonly<Record<EditedKind, string>> = {
  KEYBOARD_CHORD: 'Key chord',
  KEYBOARD_SEQUENCE: 'Key sequence',
  MOUSE_CLICK_REGION: 'Click in a mapped box',
  SCROLL: 'Scroll',
};

export const SCROLL_DIRECTIONS = ['DOWN', 'UP', 'LEFT', 'RIGHT'] as const;

export const LIMITS = {
  actions: 20,
  chordKeys: 8,
  sequenceSteps: 20,
  stepDelayMs: 2000,
  /** Characters of one text field; a key chord or a line of a sequence is far shorter. */
  fieldChars: 200,
  sequenceChars: 2000,
} as const;

/** Key names the desktop program presses; any other name must be a single character. */
const NAMED_KEYS = new Set([
  'Backspace',
  'Tab',
  'Enter',
  'Return',
  'Shift',
  'Control',
  'Ctrl',
  'Alt',
  'Escape',
  'Space',
  'PageUp',
  'PageDown',
  'End',
  'Home',
  'ArrowLeft',
  'ArrowUp',
  'ArrowRight',
  'ArrowDown',
  'Delete',
  'Meta',
  'Cmd',
  'Command',
  'Windows',
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
]);

export function isEditedKind(kind: string): kind is EditedKind {
  return (EDITED_KINDS as readonly string[]).includes(kind);
}

export interface ActionDraft {
  id: string;
  kind: string;
  keys: string;
  steps: string;
  region: string;
  direction: string;
  amount: string;
}

export interface BindingDraft {
  gestureKey: string;
  enabled: boolean;
  actions: ActionDraft[];
}

const textItems = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((k): k is string => typeof k === 'string') : [];

/** Keys as typed in the form: "Control + Z"; a blank key reads as Space. */
export function keysText(keys: readonly string[]): string {
  return keys.map((key) => (key === ' ' ? 'Space' : key)).join(' + ');
}

function stepsText(steps: unknown): string {
  if (!Array.isArray(steps)) return '';
  return steps
    .map((step) => {
      const record = typeof step === 'object' && step !== null ? (step as Record<string, unknown>) : {};
      const keys = keysText(textItems(record.keys));
      return typeof record.delayAfterMs === 'number' ? `${keys}, wait ${record.delayAfterMs} ms` : keys;
    })
    .join('\n');
}

function sortedActions(binding: GestureBinding): ControlAction[] {
  const actions = Array.isArray(binding.actions) ? binding.actions : [];
  return [...actions].sort((a, b) => (Number(a.order) || 0) - (Number(b.order) || 0));
}

export function actionDraft(action: ControlAction): ActionDraft {
  const config = actionConfig(action);
  return {
    id: String(action.id ?? ''),
    kind: String(action.kind),
    keys: keysText(textItems(config.keys)),
    steps: stepsText(config.steps),
    region: typeof config.regionId === 'string' ? config.regionId : '',
    direction: typeof config.direction === 'string' ? config.direction : 'DOWN',
    amount: typeof config.amount === 'number' ? String(config.amount) : '0.35',
  };
}

export function draftFromBinding(binding: GestureBinding): BindingDraft {
  return {
    gestureKey: binding.gestureKey,
    enabled: binding.enabled === true,
    actions: sortedActions(binding).map(actionDraft),
  };
}

export function emptyActionDraft(kind: EditedKind, id: string): ActionDraft {
  return { id, kind, keys: '', steps: '', region: '', direction: 'DOWN', amount: '0.35' };
}

/** Field names of action `i` in the form. */
export const actionField = (i: number, name: keyof ActionDraft): string => `a${i}.${name}`;

/** The draft the form holds; a form that is not one of ours (too many actions) gives an error. */
export function draftFromForm(form: URLSearchParams): { draft: BindingDraft } | { error: string } {
  const count = Number(form.get('count') ?? '0');
  if (!Number.isInteger(count) || count < 0 || count > LIMITS.actions) {
    return { error: `A binding holds at most ${LIMITS.actions} actions.` };
  }
  const field = (name: string) => (form.get(name) ?? '').slice(0, LIMITS.sequenceChars);
  const actions: ActionDraft[] = [];
  for (let i = 0; i < count; i += 1) {
    actions.push({
      id: field(actionField(i, 'id')),
      kind: field(actionField(i, 'kind')),
      keys: field(actionField(i, 'keys')),
      steps: field(actionField(i, 'steps')),
      region: field(actionField(i, 'region')),
      direction: field(actionField(i, 'direction')),
      amount: field(actionField(i, 'amount')),
    });
  }
  return { draft: { gestureKey: field('gesture'), enabled: form.get('enabled') === 'on', actions } };
}

function parseKeys(text: string, where: string): { keys: string[] } | { error: string } {
  const trimmed = text.trim();
  if (trimmed.length > LIMITS.fieldChars) return { error: `${where}: at most ${LIMITS.fieldChars} characters.` };
  if (trimmed === '') return { error: `${where}: enter the keys to press, for example Control + Z.` };
  const keys = trimmed.split(/\s+\+\s+/).map((key) => key.trim());
  if (keys.length > LIMITS.chordKeys)
    return { error: `${where}: at most ${LIMITS.chordKeys} keys are pressed together.` };
  const unknown = keys.find((key) => !NAMED_KEYS.has(key) && [...key].length !== 1);
  if (unknown !== undefined) {
    return {
      error:
        `${where}: "${unknown}" is not a key Wrenlow can press. Use a single character or one of ` +
        'Control, Shift, Alt, Meta, Enter, Tab, Space, Backspace, Delete, Escape, Home, End, PageUp, PageDown, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, F1 to F12.',
    };
  }
  return { keys };
}

type StoredStep = { keys: string[]; delayAfterMs?: number; [key: string]: unknown };

function parseSteps(text: string, where: string, previous: unknown): { steps: StoredStep[] } | { error: string } {
  if (text.length > LIMITS.sequenceChars) return { error: `${where}: at most ${LIMITS.sequenceChars} characters.` };
  const lines = text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
  if (lines.length === 0 || lines.length > LIMITS.sequenceSteps) {
    return { error: `${where}: a sequence has 1 to ${LIMITS.sequenceSteps} steps, one per line.` };
  }
  const earlier = Array.isArray(previous) ? previous : [];
  const steps: StoredStep[] = [];
  for (const [index, line] of lines.entries()) {
    const stepWhere = `${where}, step ${index + 1}`;
    const wait = /^(.*?),\s*wait\s+(\S+)\s*ms$/i.exec(line);
    const parsed = parseKeys(wait ? wait[1] : line, stepWhere);
    if ('error' in parsed) return parsed;
    const step: StoredStep = { keys: parsed.keys };
    if (wait) {
      const delay = Number(wait[2]);
      if (!Number.isInteger(delay) || delay < 0 || delay > LIMITS.stepDelayMs) {
        return { error: `${stepWhere}: the wait is a whole number of milliseconds from 0 to ${LIMITS.stepDelayMs}.` };
      }
      step.delayAfterMs = delay;
    }
    // A step typed as it was shown keeps what the form does not show of it.
    const before: unknown = earlier[index];
    if (typeof before === 'object' && before !== null && stepsText([before]) === stepsText([step])) {
      steps.push(before as StoredStep);
    } else {
      steps.push(step);
    }
  }
  return { steps };
}

export function desktopRegions(set: ControlSet): Array<{ id: string; name: string }> {
  const layout = (Array.isArray(set.layouts) ? set.layouts : []).find((l) => l.layout === DESKTOP_LANDSCAPE);
  const regions = layout && Array.isArray(layout.regions) ? layout.regions : [];
  return regions.map((region) => ({
    id: String(region.id),
    name: typeof region.name === 'string' && region.name !== '' ? region.name : String(region.id),
  }));
}

function editedConfig(
  draft: ActionDraft,
  kind: EditedKind,
  previous: Record<string, unknown>,
  set: ControlSet,
  where: string,
): { config: Record<string, unknown> } | { error: string } {
  switch (kind) {
    case 'KEYBOARD_CHORD': {
      // Keys left as they were shown stay exactly as stored (a blank stays a blank).
      if (draft.keys.trim() === keysText(textItems(previous.keys)) && Array.isArray(previous.keys))
        return { config: previous };
      const parsed = parseKeys(draft.keys, where);
      return 'error' in parsed ? parsed : { config: { ...previous, keys: parsed.keys } };
    }
    case 'KEYBOARD_SEQUENCE': {
      const parsed = parseSteps(draft.steps, where, previous.steps);
      return 'error' in parsed ? parsed : { config: { ...previous, steps: parsed.steps } };
    }
    case 'MOUSE_CLICK_REGION': {
      const regions = desktopRegions(set);
      if (regions.length === 0) {
        return {
          error: `${where}: this Control Set has no mapped boxes yet. Draw one with the screen mapper in Wrenlow desktop.`,
        };
      }
      if (!regions.some((region) => region.id === draft.region))
        return { error: `${where}: choose one of the mapped boxes.` };
      return { config: { ...previous, regionId: draft.region } };
    }
    case 'SCROLL': {
      if (!(SCROLL_DIRECTIONS as readonly string[]).includes(draft.direction))
        return { error: `${where}: choose a direction.` };
      const amount = Number(draft.amount.trim());
      if (draft.amount.trim() === '' || !Number.isFinite(amount) || amount < 0.05 || amount > 1) {
        return { error: `${where}: the amount is a number from 0.05 to 1 (0.1 is one notch of the wheel).` };
      }
      return { config: { ...previous, direction: draft.direction, amount } };
    }
  }
}

export interface BindingContext {
  set: ControlSet;
  /** The stored binding being edited, or undefined for a new one. */
  stored: GestureBinding | undefined;
  /** Where the stored binding is in the set; other bindings are checked against the gesture. */
  index: number | undefined;
  gestureKeys: readonly string[];
}

/** The binding the draft describes, or every problem of it, each in a sentence. */
export function bindingFromDraft(
  draft: BindingDraft,
  context: BindingContext,
): { binding: GestureBinding } | { errors: string[] } {
  const { set, stored, index } = context;
  const errors: string[] = [];
  // A gesture the account no longer lists may stay on the binding that already has it.
  const known =
    context.gestureKeys.includes(draft.gestureKey) || (stored !== undefined && draft.gestureKey === stored.gestureKey);
  if (!known) errors.push('Choose the gesture this binding reacts to.');
  else if (draft.gestureKey !== stored?.gestureKey) {
    const other = set.bindings.findIndex((b, i) => i !== index && b.gestureKey === draft.gestureKey);
    if (other >= 0)
      errors.push(`${gestureTitle(draft.gestureKey)} already has a binding in ${set.name}: edit that one instead.`);
  }
  if (draft.actions.length > LIMITS.actions) errors.push(`A binding holds at most ${LIMITS.actions} actions.`);
  if (draft.enabled && draft.actions.length === 0) errors.push('Add an action, or switch the binding off.');

  const storedActions = stored && Array.isArray(stored.actions) ? stored.actions : [];
  const seen = new Set<string>();
  const actions: ControlAction[] = [];
  for (const [i, action] of draft.actions.entries()) {
    const where = `Action ${i + 1}`;
    if (action.id === '' || action.id.length > LIMITS.fieldChars || seen.has(action.id)) {
      errors.push(`${where}: the form is damaged; open the binding again.`);
      continue;
    }
    seen.add(action.id);
    const previous = storedActions.find((a) => a.id === action.id);
    if (!isEditedKind(action.kind)) {
      // Kinds the form does not edit can only stay as stored.
      if (!previous || previous.kind !== action.kind)
        errors.push(`${where}: the form is damaged; open the binding again.`);
      else actions.push({ ...previous, order: i });
      continue;
    }
    const previousConfig = previous && previous.kind === action.kind ? actionConfig(previous) : {};
    const edited = editedConfig(action, action.kind, previousConfig, set, `${where} (${KIND_TITLES[action.kind]})`);
    if ('error' in edited) errors.push(edited.error);
    else actions.push({ ...(previous ?? {}), id: action.id, kind: action.kind, order: i, config: edited.config });
  }
  if (errors.length > 0) return { errors };
  return {
    binding: {
      ...(stored ?? {}),
      gestureKey: draft.gestureKey as GestureBinding['gestureKey'],
      enabled: draft.enabled,
      actions,
    },
  };
}
