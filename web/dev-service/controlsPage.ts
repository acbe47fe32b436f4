/**
 * The Control Sets pages, as the account's website offers them: `/controls` lists the account's
 * Control Sets and their bindings, `/controls/binding` edits one binding (its gesture, whether it
 * is on, and its actions in order). The form works without scripts: adding, removing and moving
 * an action send the form back and get it again with the change, and only Save stores anything,
 * through the same store as the program's own saves.
 */
import { createHash } from 'node:crypto';
import { createAction, describeAction } from '../controls/actions';
import type { ControlSet, GestureBinding } from '../controls/controlSet';
import { gestureTitle } from '../controls/gestureTitle';
import type { AccountState } from './accountState';
import type { Answer } from './answers';
import {
  actionField,
  bindingFromDraft,
  desktopRegions,
  draftFromBinding,
  draftFromForm,
  EDITED_KINDS,
  emptyActionDraft,
  isEditedKind,
  KIND_TITLES,
  LIMITS,
  SCROLL_DIRECTIONS,
  type ActionDraft,
  type BindingDraft,
} from './bindingForm';
import { storeControlSet } from './endpoints';
import type { FormTokens } from './formGuard';
import { escapeHtml, pageAnswer, seeOther } from './pageLayout';

export const CONTROLS_TOKEN_PURPOSE = 'controls';

function pickSet(state: AccountState, id: string | null): ControlSet | undefined {
  return (
    state.controlSets.find((set) => set.id === id) ?? (id === null || id === '' ? state.controlSets[0] : undefined)
  );
}

const setLink = (set: ControlSet) => `/controls?profile=${encodeURIComponent(set.id)}`;
const bindingLink = (set: ControlSet, which: number | 'new') =>
  `/controls/binding?profile=${encodeURIComponent(set.id)}&binding=${which}`;

function notFound(): Answer {
  return pageAnswer(404, {
    title: 'Control Set not found',
    section: 'controls',
    body: '<p>It may have been removed. <a href="/controls">See your Control Sets</a>.</p>',
  });
}

/** Identifies the stored binding a form started from, to notice a change made meanwhile. */
function bindingStamp(binding: GestureBinding | undefined): string {
  return binding === undefined
    ? 'new'
    : createHash('sha256').update(JSON.stringify(binding)).digest('base64url').slice(0, 22);
}

function actionSummary(binding: GestureBinding): string {
  const actions = Array.isArray(binding.actions)
    ? [...binding.actions].sort((a, b) => (Number(a.order) || 0) - (Number(b.order) || 0))
    : [];
  return actions.length === 0 ? 'No actions' : actions.map((action) => describeAction(action)).join(', then ');
}

/** GET /controls: the account's Control Sets, one shown with its bindings. */
export function controlsListPage(state: AccountState, query: URLSearchParams): Answer {
  if (state.controlSets.length === 0) {
    return pageAnswer(200, {
      title: 'Control Sets',
      section: 'controls',
      body: '<p>This account has no Control Sets.</p>',
    });
  }
  const set = pickSet(state, query.get('profile'));
  if (!set) return notFound();
  const tabs = state.controlSets
    .map((s) => `<a href="${setLink(s)}"${s.id === set.id ? ' aria-current="page"' : ''}>${escapeHtml(s.name)}</a>`)
    .join('');
  const saved = query.get('saved');
  const notice =
    saved !== null
      ? `<p class="notice done" role="status">Saved ${escapeHtml(gestureTitle(saved))}. In Wrenlow desktop, press <strong>Refresh settings</strong> to use the change.</p>`
      : '';
  const rows = set.bindings
    .map(
      (binding, index) =>
        `<li class="row"><span class="what"><strong>${escapeHtml(gestureTitle(String(binding.gestureKey)))}</strong>` +
        `<span class="muted">${escapeHtml(actionSummary(binding))}</span></span>` +
        `<span class="button-row"><span class="pill${binding.enabled ? ' on' : ''}">${binding.enabled ? 'On' : 'Off'}</span>` +
        `<a class="secondary small" href="${bindingLink(set, index)}" aria-label="Edit ${escapeHtml(gestureTitle(String(binding.gestureKey)))}">Edit</a></span></li>`,
    )
    .join('');
  const description =
    typeof set.description === 'string' && set.description !== ''
      ? `<p class="muted">${escapeHtml(set.description)}</p>`
      : '';
  return pageAnswer(200, {
    title: 'Control Sets',
    eyebrow: 'Your account',
    section: 'controls',
    wide: true,
    body:
      `<nav class="tabs" aria-label="Control Sets">${tabs}</nav>${notice}<h2>${escapeHtml(set.name)}</h2>${description}` +
      (rows === ''
        ? '<p class="muted">No gesture is bound in this Control Set yet.</p>'
        : `<ul class="rows">${rows}</ul>`) +
      `<p class="button-row"><a class="primary" href="${bindingLink(set, 'new')}">Add a binding</a></p>`,
  });
}

function option(value: string, text: string, selected: boolean): string {
  return `<option value="${escapeHtml(value)}"${selected ? ' selected' : ''}>${escapeHtml(text)}</option>`;
}

function actionFieldset(set: ControlSet, action: ActionDraft, i: number, count: number): string {
  const name = (field: keyof ActionDraft) => escapeHtml(actionField(i, field));
  const hidden =
    `<input type="hidden" name="${name('id')}" value="${escapeHtml(action.id)}">` +
    `<input type="hidden" name="${name('kind')}" value="${escapeHtml(action.kind)}">`;
  const title = isEditedKind(action.kind) ? KIND_TITLES[action.kind] : action.kind.replace(/_/g, ' ').toLowerCase();
  let fields: string;
  switch (action.kind) {
    case 'KEYBOARD_CHORD':
      fields =
        `<label class="field">Keys pressed together<input type="text" name="${name('keys')}" value="${escapeHtml(action.keys)}" maxlength="${LIMITS.fieldChars}" placeholder="Control + Z">` +
        `<span class="muted">Key names joined with " + ", for example 1, Space or Control + Shift + K.</span></label>`;
      break;
    case 'KEYBOARD_SEQUENCE':
      fields =
        `<label class="field">Steps, one per line<textarea name="${name('steps')}" maxlength="${LIMITS.sequenceChars}" placeholder="Control + C&#10;Alt + Tab, wait 200 ms">${escapeHtml(action.steps)}</textarea>` +
        `<span class="muted">Each line is a key chord, optionally followed by ", wait N ms" (0 to ${LIMITS.stepDelayMs}).</span></label>`;
      break;
    case 'MOUSE_CLICK_REGION': {
      const regions = desktopRegions(set);
      const known = regions.some((r) => r.id === action.region);
      const options = [
        option('', regions.length === 0 ? 'No mapped boxes yet' : 'Choose a box', action.region === ''),
        ...(known || action.region === '' ? [] : [option(action.region, `Missing box (${action.region})`, true)]),
        ...regions.map((r) => option(r.id, r.name, r.id === action.region)),
      ];
      fields =
        `<label class="field">Mapped box<select name="${name('region')}">${options.join('')}</select>` +
        '<span class="muted">Boxes are drawn with the screen mapper in Wrenlow desktop.</span></label>';
      break;
    }
    case 'SCROLL':
      fields =
        `<div class="fields"><label class="field">Direction<select name="${name('direction')}">` +
        SCROLL_DIRECTIONS.map((d) => option(d, d.charAt(0) + d.slice(1).toLowerCase(), d === action.direction)).join(
          '',
        ) +
        `</select></label><label class="field">Amount<input type="number" name="${name('amount')}" value="${escapeHtml(action.amount)}" min="0.05" max="1" step="0.05">` +
        '<span class="muted">0.05 to 1; 0.1 is one notch of the wheel.</span></label></div>';
      break;
    default:
      fields = '<p class="muted">Kept as it is; it is set up elsewhere.</p>';
  }
  const move = (op: string, text: string, shown: boolean) =>
    shown ? `<button type="submit" class="secondary small" name="op" value="${op}:${i}">${text}</button>` : '';
  return (
    `<fieldset class="action"><legend>${i + 1}. ${escapeHtml(title)}</legend>${hidden}${fields}` +
    `<span class="button-row">${move('up', 'Move up', i > 0)}${move('down', 'Move down', i < count - 1)}` +
    `<button type="submit" class="danger small" name="op" value="remove:${i}">Remove action ${i + 1}</button></span></fieldset>`
  );
}

interface EditView {
  set: ControlSet;
  which: number | 'new';
  stamp: string;
  draft: BindingDraft;
  errors: string[];
  token: string;
}

function editPage(state: AccountState, view: EditView, status = 200): Answer {
  const { set, draft } = view;
  const gestures = state.gestures.map((g) =>
    option(g.key, g.displayName || gestureTitle(g.key), g.key === draft.gestureKey),
  );
  // A gesture outside the account's list is offered too, so opening and saving keeps it.
  if (draft.gestureKey !== '' && !state.gestures.some((g) => g.key === draft.gestureKey)) {
    gestures.unshift(option(draft.gestureKey, gestureTitle(draft.gestureKey), true));
  }
  const errors =
    view.errors.length === 0
      ? ''
      : `<div class="notice error" role="alert"><strong>Nothing was saved yet.</strong><ul>${view.errors.map((e) => `<li>${escapeHtml(e)}</li>`).join('')}</ul></div>`;
  const actions = draft.actions.map((action, i) => actionFieldset(set, action, i, draft.actions.length)).join('');
  const kinds = EDITED_KINDS.map((kind) => option(kind, KIND_TITLES[kind], false)).join('');
  const title = view.which === 'new' ? 'New binding' : `Edit ${gestureTitle(draft.gestureKey)}`;
  const body =
    `${errors}<p class="muted">In <a href="${setLink(set)}">${escapeHtml(set.name)}</a>. The actions run in this order when the gesture fires.</p>` +
    '<form method="post" action="/controls/binding">' +
    `<input type="hidden" name="token" value="${escapeHtml(view.token)}">` +
    `<input type="hidden" name="profile" value="${escapeHtml(set.id)}">` +
    `<input type="hidden" name="binding" value="${view.which}">` +
    `<input type="hidden" name="stamp" value="${escapeHtml(view.stamp)}">` +
    `<input type="hidden" name="count" value="${draft.actions.length}">` +
    // Enter in a field sends the form with its first button: let that be Save, not Remove.
    '<button type="submit" class="default-submit" name="op" value="save" tabindex="-1" aria-hidden="true">Save binding</button>' +
    `<div class="field"><label for="gesture">Gesture</label><select id="gesture" name="gesture">${view.which === 'new' && draft.gestureKey === '' ? option('', 'Choose a gesture', true) : ''}${gestures.join('')}</select></div>` +
    `<label class="toggle"><input type="checkbox" name="enabled" value="on"${draft.enabled ? ' checked' : ''}> On: Wrenlow reacts to this gesture</label>` +
    `<h2>Actions</h2>${actions === '' ? '<p class="muted">No actions yet.</p>' : actions}` +
    (draft.actions.length < LIMITS.actions
      ? `<span class="button-row"><label class="field">New action<select name="newKind">${kinds}</select></label>` +
        '<button type="submit" class="secondary" name="op" value="add">Add action</button></span>'
      : '') +
    '<span class="button-row"><button type="submit" class="primary" name="op" value="save">Save binding</button>' +
    `<a href="${setLink(set)}">Cancel</a></span></form>`;
  return pageAnswer(status, { title, eyebrow: set.name, section: 'controls', wide: true, body });
}

function bindingAt(
  set: ControlSet,
  which: string | null,
): { which: number | 'new'; stored: GestureBinding | undefined } | undefined {
  if (which === 'new') return { which: 'new', stored: undefined };
  const index = Number(which);
  if (which === null || !/^\d{1,4}$/.test(which) || index >= set.bindings.length) return undefined;
  return { which: index, stored: set.bindings[index] };
}

/** GET /controls/binding?profile={id}&binding={index|new}: the form of one binding. */
export function bindingEditPage(state: AccountState, query: URLSearchParams, tokens: FormTokens): Answer {
  const set = pickSet(state, query.get('profile'));
  const at = set && bindingAt(set, query.get('binding'));
  if (!set || !at) return notFound();
  const draft: BindingDraft = at.stored ? draftFromBinding(at.stored) : { gestureKey: '', enabled: true, actions: [] };
  return editPage(state, {
    set,
    which: at.which,
    stamp: bindingStamp(at.stored),
    draft,
    errors: [],
    token: tokens.issue(CONTROLS_TOKEN_PURPOSE),
  });
}

function moved(draft: BindingDraft, op: string, form: URLSearchParams): BindingDraft {
  const actions = [...draft.actions];
  const [verb, indexText] = op.split(':');
  const i = Number(indexText);
  if (verb === 'add') {
    const kind = form.get('newKind') ?? '';
    if (isEditedKind(kind) && actions.length < LIMITS.actions)
      actions.push(emptyActionDraft(kind, createAction(kind)?.id ?? ''));
  } else if (Number.isInteger(i) && i >= 0 && i < actions.length) {
    if (verb === 'remove') actions.splice(i, 1);
    if (verb === 'up' && i > 0) [actions[i - 1], actions[i]] = [actions[i], actions[i - 1]];
    if (verb === 'down' && i < actions.length - 1) [actions[i + 1], actions[i]] = [actions[i], actions[i + 1]];
  }
  return { ...draft, actions };
}

/**
 * POST /controls/binding, from a page whose origin has been checked. Only `op=save` stores; a
 * refused save, an expired page or a binding changed meanwhile shows the form again with the
 * user's entries and says why.
 */
export function submitBinding(state: AccountState, form: URLSearchParams, tokens: FormTokens): Answer {
  const set = pickSet(state, form.get('profile') ?? '');
  const at = set && bindingAt(set, form.get('binding'));
  if (!set || !at) return notFound();
  const read = draftFromForm(form);
  const token = tokens.issue(CONTROLS_TOKEN_PURPOSE);
  const stamp = bindingStamp(at.stored);
  if ('error' in read) {
    return editPage(
      state,
      {
        set,
        which: at.which,
        stamp,
        draft: at.stored ? draftFromBinding(at.stored) : { gestureKey: '', enabled: true, actions: [] },
        errors: [read.error],
        token,
      },
      400,
    );
  }
  const view = (draft: BindingDraft, errors: string[], viewStamp = form.get('stamp') ?? '') => ({
    set,
    which: at.which,
    stamp: viewStamp,
    draft,
    errors,
    token,
  });
  if (!tokens.isValid(form.get('token'), CONTROLS_TOKEN_PURPOSE)) {
    return editPage(
      state,
      view(read.draft, ['This page had expired. Your entries are kept below: press Save binding again.']),
      403,
    );
  }
  const op = form.get('op') ?? 'save';
  if (op !== 'save') return editPage(state, view(moved(read.draft, op, form), []));
  if (form.get('stamp') !== stamp) {
    // The next Save replaces the newer binding with these entries, now that the user knows.
    return editPage(
      state,
      view(
        read.draft,
        [
          'This binding was changed elsewhere (perhaps by the screen mapper in Wrenlow desktop) since this page was opened. Your entries are kept below: press Save binding again to replace it with them.',
        ],
        stamp,
      ),
      409,
    );
  }
  const built = bindingFromDraft(read.draft, {
    set,
    stored: at.stored,
    index: at.which === 'new' ? undefined : at.which,
    gestureKeys: state.gestures.map((g) => g.key),
  });
  if ('errors' in built) return editPage(state, view(read.draft, built.errors), 400);
  const bindings = [...set.bindings];
  if (at.which === 'new') bindings.push(built.binding);
  else bindings[at.which] = built.binding;
  const answer = storeControlSet(state, set.id, { ...set, bindings });
  if (answer.status !== 200) {
    const error =
      (answer.json as { error?: string } | undefined)?.error ??
      `The Control Set could not be saved (${answer.status}).`;
    return editPage(state, view(read.draft, [error]), answer.status);
  }
  return seeOther(`${setLink(set)}&saved=${encodeURIComponent(built.binding.gestureKey)}`);
}
