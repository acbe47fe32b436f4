// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { AccountState } from './accountState';
import type { Answer } from './answers';
import { bindingEditPage, controlsListPage, submitBinding } from './controlsPage';
import { FormTokens } from './formGuard';

let state: AccountState;
let tokens: FormTokens;

beforeEach(() => {
  state = new AccountState('test_');
  tokens = new FormTokens();
});

/** The fields a browser would send from the page's form, as it shows them. */
function formOf(answer: Answer): URLSearchParams {
  const document = new DOMParser().parseFromString(answer.text ?? '', 'text/html');
  const form = document.querySelector('form');
  if (!form) throw new Error(`no form in: ${answer.text}`);
  const fields = new URLSearchParams();
  for (const element of form.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>(
    'input, select, textarea',
  )) {
    if (element instanceof HTMLInputElement && element.type === 'checkbox' && !element.checked) continue;
    fields.append(element.name, element.value);
  }
  return fields;
}

function editForm(profile: string, binding: string | number): URLSearchParams {
  return formOf(bindingEditPage(state, new URLSearchParams({ profile, binding: String(binding) }), tokens));
}

function withChanges(form: URLSearchParams, changes: Record<string, string | null>): URLSearchParams {
  const next = new URLSearchParams(form);
  for (const [name, value] of Object.entries(changes)) {
    if (value === null) next.delete(name);
    else next.set(name, value);
  }
  return next;
}

/** The page's texts as a person reads them. */
function shown(answer: Answer): string {
  return new DOMParser().parseFromString(answer.text ?? '', 'text/html').body.textContent ?? '';
}

const flashcards = () => state.controlSets.find((set) => set.id === 'set_flashcards')!;

/** Adds an action of `kind` to the form, as the Add action button does. */
function addAction(form: URLSearchParams, kind: string): URLSearchParams {
  const answer = submitBinding(state, withChanges(form, { op: 'add', newKind: kind }), tokens);
  expect(answer.status).toBe(200);
  return formOf(answer);
}

describe('editing a binding', () => {
  it('saves head tilt left as key 1 through the Control Set store, and says what to do next', () => {
    let form = editForm('set_flashcards', 'new');
    form = addAction(withChanges(form, { gesture: 'head_tilt_left', enabled: 'on' }), 'KEYBOARD_CHORD');
    const answer = submitBinding(state, withChanges(form, { 'a0.keys': '1', op: 'save' }), tokens);

    expect(answer.status).toBe(303);
    expect(answer.headers?.location).toBe('/controls?profile=set_flashcards&saved=head_tilt_left');
    const saved = flashcards().bindings.at(-1)!;
    expect(saved).toMatchObject({
      gestureKey: 'head_tilt_left',
      enabled: true,
      actions: [{ kind: 'KEYBOARD_CHORD', order: 0, config: { keys: ['1'] } }],
    });
    expect(saved.actions[0].id).toMatch(/^action_[0-9a-z]{1,8}$/);
    const list = shown(
      controlsListPage(state, new URLSearchParams({ profile: 'set_flashcards', saved: 'head_tilt_left' })),
    );
    expect(list).toContain('Saved Head Tilt Left. In Wrenlow desktop, press Refresh settings to use the change.');
    expect(list).toContain('Head Tilt Left1On');
  });

  it('keeps what the form does not edit: unknown keys, kept kinds, a blank key, step delays', () => {
    const set = flashcards();
    set.bindings[0] = {
      ...set.bindings[0],
      memo: 'kept',
      actions: [
        { id: 'a_space', kind: 'KEYBOARD_CHORD', order: 2, config: { keys: [' '], note: 'n' }, colour: 'teal' },
        { id: 'a_point', kind: 'MOUSE_CLICK_POINT', order: 0, config: { x: 0.2, y: 0.7 } },
        {
          id: 'a_seq',
          kind: 'KEYBOARD_SEQUENCE',
          order: 1,
          config: { steps: [{ keys: ['Control', 'c'], delayAfterMs: 150, label: 'copy' }, { keys: ['Alt', 'Tab'] }] },
        },
      ],
    };
    const before = structuredClone(set.bindings[0]);
    const form = editForm('set_flashcards', 0);
    expect(form.get('a0.kind')).toBe('MOUSE_CLICK_POINT');
    expect(form.get('a1.steps')).toBe('Control + c, wait 150 ms\nAlt + Tab');
    expect(form.get('a2.keys')).toBe('Space');

    expect(submitBinding(state, withChanges(form, { op: 'save' }), tokens).status).toBe(303);
    const reordered = (b: typeof before) => ({
      ...b,
      actions: [...b.actions].sort((x, y) => x.order - y.order).map((a, i) => ({ ...a, order: i })),
    });
    expect(flashcards().bindings[0]).toEqual(reordered(before));

    // An edited step is rebuilt; the unchanged one keeps its extra keys.
    const edited = withChanges(editForm('set_flashcards', 0), {
      'a1.steps': 'Control + c, wait 150 ms\nAlt + Shift + Tab, wait 0 ms',
      op: 'save',
    });
    expect(submitBinding(state, edited, tokens).status).toBe(303);
    expect(flashcards().bindings[0].actions[1].config.steps).toEqual([
      { keys: ['Control', 'c'], delayAfterMs: 150, label: 'copy' },
      { keys: ['Alt', 'Shift', 'Tab'], delayAfterMs: 0 },
    ]);
  });

  it('keeps a gesture the account no longer lists on the binding that has it', () => {
    flashcards().bindings[1].gestureKey = 'head_spin' as never;
    const form = editForm('set_flashcards', 1);
    expect(form.get('gesture')).toBe('head_spin');
    expect(submitBinding(state, withChanges(form, { 'a0.keys': '2', op: 'save' }), tokens).status).toBe(303);
    expect(flashcards().bindings[1]).toMatchObject({ gestureKey: 'head_spin', actions: [{ config: { keys: ['2'] } }] });
  });

  it('adds, moves and removes actions in the form without storing anything until Save', () => {
    const stored = structuredClone(state.controlSets);
    let form = editForm('set_flashcards', 0);
    form = addAction(form, 'SCROLL');
    form = formOf(submitBinding(state, withChanges(form, { op: 'up:1' }), tokens));
    expect([form.get('a0.kind'), form.get('a1.kind')]).toEqual(['SCROLL', 'KEYBOARD_CHORD']);
    form = formOf(submitBinding(state, withChanges(form, { op: 'remove:1' }), tokens));
    expect(form.get('count')).toBe('1');
    expect(state.controlSets).toEqual(stored);

    expect(
      submitBinding(state, withChanges(form, { 'a0.direction': 'UP', 'a0.amount': '0.5', op: 'save' }), tokens).status,
    ).toBe(303);
    expect(flashcards().bindings[0].actions).toEqual([
      expect.objectContaining({ kind: 'SCROLL', order: 0, config: { direction: 'UP', amount: 0.5 } }),
    ]);
  });

  it("offers the Control Set's mapped boxes for a click and stores the chosen one", () => {
    flashcards().layouts[0].regions = [
      { id: 'region_show', name: 'Show answer', x: 0.1, y: 0.1, width: 0.2, height: 0.2 },
    ];
    const form = addAction(editForm('set_flashcards', 1), 'MOUSE_CLICK_REGION');
    expect(submitBinding(state, withChanges(form, { 'a1.region': 'region_show', op: 'save' }), tokens).status).toBe(
      303,
    );
    expect(flashcards().bindings[1].actions[1]).toMatchObject({
      kind: 'MOUSE_CLICK_REGION',
      order: 1,
      config: { regionId: 'region_show' },
    });
  });
});

describe('a refused save', () => {
  const long = 'x'.repeat(201);
  it.each<[string, Record<string, string | null>, string]>([
    [
      'a name that is no key',
      { 'a0.keys': 'Control + F13' },
      'Action 1 (Key chord): "F13" is not a key Wrenlow can press.',
    ],
    ['no keys', { 'a0.keys': '  ' }, 'Action 1 (Key chord): enter the keys to press, for example Control + Z.'],
    [
      'nine keys at once',
      { 'a0.keys': 'a + b + c + d + e + f + g + h + i' },
      'Action 1 (Key chord): at most 8 keys are pressed together.',
    ],
    ['an overlong field', { 'a0.keys': long }, 'Action 1 (Key chord): at most 200 characters.'],
    ['an unknown gesture', { gesture: 'head_spin' }, 'Choose the gesture this binding reacts to.'],
    [
      'a gesture bound elsewhere',
      { gesture: 'smile' },
      'Smile already has a binding in Flashcards: edit that one instead.',
    ],
    ['no action while on', { count: '0' }, 'Add an action, or switch the binding off.'],
    ['more actions than a binding holds', { count: '21' }, 'A binding holds at most 20 actions.'],
    ['a forged action id', { 'a0.id': '' }, 'Action 1: the form is damaged; open the binding again.'],
    [
      'a kind the form does not edit, not stored',
      { 'a0.kind': 'DIRECT_ACTION' },
      'Action 1: the form is damaged; open the binding again.',
    ],
  ])('%s keeps the entries and says why', (_name, changes, error) => {
    const stored = structuredClone(state.controlSets);
    const answer = submitBinding(state, withChanges(editForm('set_flashcards', 1), { ...changes, op: 'save' }), tokens);
    expect(answer.status).toBe(400);
    expect(shown(answer)).toContain(error);
    expect(state.controlSets).toEqual(stored);
    const back = formOf(answer);
    if (changes['a0.keys'] !== undefined && changes.count === undefined)
      expect(back.get('a0.keys')).toBe(changes['a0.keys']);
    if (changes.gesture) expect(back.get('gesture')).toBe(changes.gesture);
  });

  it.each<[string, string, Record<string, string>, string]>([
    [
      'a sequence of 21 steps',
      'KEYBOARD_SEQUENCE',
      { 'a1.steps': Array.from({ length: 21 }, () => 'a').join('\n') },
      'Action 2 (Key sequence): a sequence has 1 to 20 steps, one per line.',
    ],
    [
      'a wait past 2 s',
      'KEYBOARD_SEQUENCE',
      { 'a1.steps': 'a, wait 2001 ms' },
      'Action 2 (Key sequence), step 1: the wait is a whole number of milliseconds from 0 to 2000.',
    ],
    [
      'a bad key in a step',
      'KEYBOARD_SEQUENCE',
      { 'a1.steps': 'a\nHyper + b' },
      'Action 2 (Key sequence), step 2: "Hyper" is not a key Wrenlow can press.',
    ],
    ['no scroll amount', 'SCROLL', { 'a1.amount': '' }, 'Action 2 (Scroll): the amount is a number from 0.05 to 1'],
    [
      'a scroll amount of text',
      'SCROLL',
      { 'a1.amount': 'lots' },
      'Action 2 (Scroll): the amount is a number from 0.05 to 1',
    ],
    [
      'a scroll amount past 1',
      'SCROLL',
      { 'a1.amount': '1.5' },
      'Action 2 (Scroll): the amount is a number from 0.05 to 1',
    ],
    ['a sideways scroll', 'SCROLL', { 'a1.direction': 'SIDEWAYS' }, 'Action 2 (Scroll): choose a direction.'],
    [
      'a click without mapped boxes',
      'MOUSE_CLICK_REGION',
      { 'a1.region': 'region_x' },
      'Action 2 (Click in a mapped box): this Control Set has no mapped boxes yet.',
    ],
  ])('%s in an added action is refused', (_name, kind, changes, error) => {
    const stored = structuredClone(state.controlSets);
    const form = addAction(editForm('set_flashcards', 1), kind);
    const answer = submitBinding(state, withChanges(form, { ...changes, op: 'save' }), tokens);
    expect(answer.status).toBe(400);
    expect(shown(answer)).toContain(error);
    expect(state.controlSets).toEqual(stored);
    const [name, value] = Object.entries(changes)[0];
    // A select cannot show a value it does not offer; every other entry comes back as typed.
    if (name !== 'a1.direction') expect(answer.text).toContain(value);
  });

  it('on an expired page keeps the entries and takes them on the next Save', () => {
    let now = 1_000_000;
    tokens = new FormTokens(undefined, () => now);
    const form = withChanges(editForm('set_flashcards', 1), { 'a0.keys': '7', op: 'save' });
    now += 9 * 60 * 60 * 1000;
    const expired = submitBinding(state, form, tokens);
    expect(expired.status).toBe(403);
    expect(shown(expired)).toContain('This page had expired. Your entries are kept below');
    expect(flashcards().bindings[1].actions[0].config.keys).toEqual(['1']);
    const again = formOf(expired);
    expect(again.get('a0.keys')).toBe('7');
    expect(submitBinding(state, withChanges(again, { op: 'save' }), tokens).status).toBe(303);
    expect(flashcards().bindings[1].actions[0].config.keys).toEqual(['7']);
  });

  it.each([
    ['no token', null],
    ['a token of another page', new FormTokens().issue('controls')],
    ['a token for the account page', 'account'],
  ])('with %s stores nothing', (_name, token) => {
    const stored = structuredClone(state.controlSets);
    const value = token === 'account' ? tokens.issue('account') : token;
    const answer = submitBinding(
      state,
      withChanges(editForm('set_flashcards', 1), { 'a0.keys': '7', op: 'save', token: value }),
      tokens,
    );
    expect(answer.status).toBe(403);
    expect(state.controlSets).toEqual(stored);
  });

  it('when the binding changed meanwhile, says so, keeps the entries and replaces it on the next Save', () => {
    const form = withChanges(editForm('set_flashcards', 1), { 'a0.keys': '7', op: 'save' });
    flashcards().bindings[1].actions[0].config = { keys: ['2'] };
    const conflict = submitBinding(state, form, tokens);
    expect(conflict.status).toBe(409);
    expect(shown(conflict)).toContain('This binding was changed elsewhere');
    expect(flashcards().bindings[1].actions[0].config.keys).toEqual(['2']);
    expect(submitBinding(state, withChanges(formOf(conflict), { op: 'save' }), tokens).status).toBe(303);
    expect(flashcards().bindings[1].actions[0].config.keys).toEqual(['7']);
  });

  it.each([
    ['an unknown Control Set', { profile: 'set_gone' }],
    ['a binding past the end', { binding: '9' }],
    ['a binding that is no index', { binding: '-1' }],
  ])('for %s is a 404 page', (_name, changes) => {
    const answer = submitBinding(state, withChanges(editForm('set_flashcards', 1), { ...changes, op: 'save' }), tokens);
    expect(answer.status).toBe(404);
    expect(shown(answer)).toContain('Control Set not found');
  });
});

describe('the list', () => {
  it('shows the Control Set the program asked for, and escapes what the account holds', () => {
    state.controlSets[1].name = '<b>Reading</b>';
    const answer = controlsListPage(state, new URLSearchParams({ profile: 'set_reading' }));
    expect(answer.text).not.toContain('<b>Reading');
    expect(shown(answer)).toContain('Eye DownScroll DOWNOn');
    expect(answer.headers?.['content-security-policy']).toContain("frame-ancestors 'none'");
  });
});
