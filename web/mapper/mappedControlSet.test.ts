import { describe, expect, it } from 'vitest';

import type { ControlAction, ControlSet } from '../controls/controlSet';
import { action, binding, controlSet, region } from '../controls/testing/fixtures';
import { actionsForGesture } from '../controls/selection';
import type { GestureKey } from '../tracking/vocabulary';
import { buildMappedControlSet } from './mappedControlSet';
import type { MapperDraft } from './mapperTypes';

const TARGET = { appName: 'Deck & Co', targetIdentifier: 'Deck & Co' };
const NEW_ACTION_ID = expect.stringMatching(/^action_[0-9a-z]{1,8}$/);

function draft(id: string, gestureKey: GestureKey, name = id): MapperDraft {
  return { region: { ...region(id, 0.1, 0.2, 0.3, 0.4), name }, name, gestureKey };
}

function click(regionId: string, order: number) {
  return { id: NEW_ACTION_ID, kind: 'MOUSE_CLICK_REGION', order, config: { regionId } };
}

describe('buildMappedControlSet', () => {
  it('keeps unknown keys, appends to every landscape layout and leaves other layouts alone', () => {
    const mobile = { layout: 'MOBILE_PORTRAIT', regions: [region('m1')], orientation: 'up' };
    const set: ControlSet = {
      ...controlSet(
        [{ ...binding('smile', [action('KEYBOARD_CHORD', 0, { keys: ['a'] })]), note: 'kept', weight: 3 }],
        [
          { layout: 'DESKTOP_LANDSCAPE', regions: [region('old')], label: 'first' },
          mobile,
          { layout: 'DESKTOP_LANDSCAPE', regions: [] },
        ],
      ),
      description: 'service text',
      ownerId: 42,
      targetLabel: 'Before',
      autoSwitch: false,
    };
    const saved = buildMappedControlSet(set, [draft('r1', 'smile', '  Reveal  ')], TARGET);

    expect(saved).toMatchObject({ id: 'set-1', name: 'Set set-1', description: 'service text', ownerId: 42 });
    expect(saved).toMatchObject({ targetLabel: 'Deck & Co', targetIdentifier: 'Deck & Co', autoSwitch: true });
    const newRegion = { ...region('r1', 0.1, 0.2, 0.3, 0.4), name: 'Reveal' };
    expect(saved.layouts).toEqual([
      { layout: 'DESKTOP_LANDSCAPE', regions: [region('old'), newRegion], label: 'first' },
      mobile,
      { layout: 'DESKTOP_LANDSCAPE', regions: [newRegion] },
    ]);
    expect(saved.bindings[0]).toMatchObject({ note: 'kept', weight: 3, enabled: true });
    // The record it started from is untouched.
    expect(set.layouts[0].regions).toEqual([region('old')]);
    expect(set.targetLabel).toBe('Before');
  });

  it('appends a landscape layout after the others when there is none', () => {
    const set = controlSet([], [{ layout: 'TABLET', regions: [] }]);
    const saved = buildMappedControlSet(set, [draft('r1', 'smile', '')], TARGET);
    // An empty draft name leaves the region its own name.
    expect(saved.layouts).toEqual([
      { layout: 'TABLET', regions: [] },
      { layout: 'DESKTOP_LANDSCAPE', regions: [{ ...region('r1', 0.1, 0.2, 0.3, 0.4), name: '' }] },
    ]);
  });

  it('keeps the other actions in run order and replaces old clicks by one new click', () => {
    const chord = action('KEYBOARD_CHORD', 1, { keys: ['Ctrl', 's'] });
    const oldClick = action('MOUSE_CLICK_REGION', 0, { regionId: 'old' });
    const tap = action('TAP_REGION', 0, { regionId: 'old' });
    const set = controlSet(
      [
        binding('smile', [chord, oldClick, tap], false),
        binding('wink' as GestureKey, [chord]),
        binding('smile', [oldClick]),
      ],
      [{ layout: 'DESKTOP_LANDSCAPE', regions: [region('old')] }],
    );
    const saved = buildMappedControlSet(set, [draft('r1', 'smile')], TARGET);

    expect(saved.bindings).toEqual([
      // Before: tap (0) ran before chord (1); that stays so, and the click comes last.
      binding('smile', [{ ...tap, order: 0 }, { ...chord, order: 1 }, click('r1', 2)], true),
      binding('wink' as GestureKey, [chord]),
      // Every binding of the gesture is changed.
      binding('smile', [click('r1', 0)], true),
    ]);
    expect(saved.layouts[0].regions.map((r) => r.id)).toEqual(['old', 'r1']);
  });

  it('binds each gesture to its last box, adds all boxes, and new gestures in first-drawn order', () => {
    const set = controlSet(
      [binding('smile', [action('KEYBOARD_CHORD', 0)])],
      [{ layout: 'DESKTOP_LANDSCAPE', regions: [] }],
    );
    const drafts = [draft('a1', 'head_left'), draft('b', 'head_right'), draft('c', 'smile'), draft('a2', 'head_left')];
    const saved = buildMappedControlSet(set, drafts, TARGET);

    expect(saved.layouts[0].regions.map((r) => r.id)).toEqual(['a1', 'b', 'c', 'a2']);
    expect(saved.bindings).toEqual([
      binding('smile', [{ ...action('KEYBOARD_CHORD', 0) }, click('c', 1)]),
      binding('head_left', [click('a2', 0)]),
      binding('head_right', [click('b', 0)]),
    ]);
  });

  it('gives the same set when saved again from its own result (a retry after the service took it)', () => {
    const set = controlSet(
      [binding('smile', [action('KEYBOARD_CHORD', 0)])],
      [{ layout: 'DESKTOP_LANDSCAPE', regions: [region('old')] }],
    );
    const drafts = [draft('r1', 'smile'), draft('r2', 'head_left')];
    const first = buildMappedControlSet(set, drafts, TARGET);
    const renamed = [drafts[0], { ...drafts[1], name: 'Renamed' }];
    const again = buildMappedControlSet(first, renamed, TARGET);

    expect(again.layouts[0].regions.map((r) => [r.id, r.name])).toEqual([
      ['old', 'old'],
      ['r1', 'r1'],
      ['r2', 'Renamed'],
    ]);
    expect(again.bindings.map((b) => b.actions.map((a) => [a.kind, a.order, a.config]))).toEqual([
      [
        ['KEYBOARD_CHORD', 0, {}],
        ['MOUSE_CLICK_REGION', 1, { regionId: 'r1' }],
      ],
      [['MOUSE_CLICK_REGION', 0, { regionId: 'r2' }]],
    ]);
  });

  it('saves a set holding null bindings, layouts, regions and actions, dropping only those entries', () => {
    const chord = action('KEYBOARD_CHORD', 0, { keys: ['a'] });
    const set = controlSet(
      [
        null,
        binding('smile', [null, chord] as unknown as ControlAction[]),
        'text',
      ] as unknown as ControlSet['bindings'],
      [null, { layout: 'DESKTOP_LANDSCAPE', regions: [null, region('old')] }] as unknown as ControlSet['layouts'],
    );
    const saved = buildMappedControlSet(set, [draft('r1', 'smile')], TARGET);
    expect(saved.layouts).toEqual([
      { layout: 'DESKTOP_LANDSCAPE', regions: [region('old'), { ...region('r1', 0.1, 0.2, 0.3, 0.4), name: 'r1' }] },
    ]);
    expect(saved.bindings).toEqual([binding('smile', [chord, click('r1', 1)])]);
  });

  it('keeps the order the dispatch runs, an action without an order included', () => {
    const noOrder = { id: 'no-order', kind: 'SCROLL', config: {} } as unknown as ControlAction;
    const chord = action('KEYBOARD_CHORD', 1, { keys: ['a'] }, 'chord');
    const set = controlSet([binding('smile', [chord, noOrder])], [{ layout: 'DESKTOP_LANDSCAPE', regions: [] }]);
    const before = actionsForGesture(set, 'smile', 'DESKTOP_LANDSCAPE').map((a) => a.id);
    const saved = buildMappedControlSet(set, [draft('r1', 'smile')], TARGET);
    const after = actionsForGesture(saved, 'smile', 'DESKTOP_LANDSCAPE').map((a) => a.id);
    expect(before).toEqual(['no-order', 'chord']);
    expect(after.slice(0, 2)).toEqual(before);
  });
});
