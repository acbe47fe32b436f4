import { describe, expect, it } from 'vitest';
import type { ControlAction } from './controlSet';
import { actionsForGesture, layoutRegions, pickControlSet } from './selection';
import { action, binding, controlSet, region } from './testing/fixtures';

const DESK = 'DESKTOP_LANDSCAPE';

describe('actionsForGesture', () => {
  it('uses only the first binding of a gesture, even when it is disabled', () => {
    const set = controlSet([
      binding('smile', [action('KEYBOARD_CHORD', 0, { keys: ['a'] })], false),
      binding('smile', [action('KEYBOARD_CHORD', 0, { keys: ['b'] })], true),
    ]);
    expect(actionsForGesture(set, 'smile', DESK)).toEqual([]);
  });

  it('gives nothing for a gesture without a binding', () => {
    const set = controlSet([binding('smile', [action('SCROLL', 0)])]);
    expect(actionsForGesture(set, 'pinch', DESK)).toEqual([]);
  });

  it('sorts by order and keeps the stored order among equals', () => {
    const set = controlSet([
      binding('smile', [
        action('KEYBOARD_CHORD', 1, {}, 'first-one'),
        action('SCROLL', 1, {}, 'second-one'),
        action('MOUSE_CLICK_POINT', 0, {}, 'zero'),
      ]),
    ]);
    expect(actionsForGesture(set, 'smile', DESK).map((a) => a.id)).toEqual(['zero', 'first-one', 'second-one']);
  });

  it('leaves out entries that are not action records and sorts a missing order as 0', () => {
    const odd = { id: 'no-order', kind: 'SCROLL', config: {} } as unknown as ControlAction;
    const actions = [action('SCROLL', 1, {}, 'one'), null, 'text', odd, [1]] as unknown as ControlAction[];
    expect(actionsForGesture(controlSet([binding('smile', actions)]), 'smile', DESK).map((a) => a.id)).toEqual([
      'no-order',
      'one',
    ]);
  });

  it('does not reorder the stored binding', () => {
    const actions = [action('SCROLL', 2, {}, 'late'), action('SCROLL', 0, {}, 'early')];
    actionsForGesture(controlSet([binding('smile', actions)]), 'smile', DESK);
    expect(actions.map((a) => a.id)).toEqual(['late', 'early']);
  });

  it('drops region clicks whose region is empty, unknown or in another layout, keeping the rest', () => {
    const set = controlSet(
      [
        binding('head_left', [
          action('MOUSE_CLICK_REGION', 0, { regionId: 'desk-box' }, 'good'),
          action('MOUSE_CLICK_REGION', 1, { regionId: '' }, 'empty'),
          action('MOUSE_CLICK_REGION', 2, { regionId: 'phone-box' }, 'other-layout'),
          action('MOUSE_CLICK_REGION', 3, {}, 'missing'),
          action('MOUSE_CLICK_REGION', 4, { regionId: 7 }, 'not-text'),
          action('KEYBOARD_CHORD', 5, { keys: ['Enter'] }, 'chord'),
        ]),
      ],
      [
        { layout: 'MOBILE_PORTRAIT', regions: [region('phone-box')] },
        { layout: DESK, regions: [region('desk-box')] },
        { layout: DESK, regions: [region('second-desk-layout-box')] },
      ],
    );
    expect(actionsForGesture(set, 'head_left', DESK).map((a) => a.id)).toEqual(['good', 'chord']);
  });

  it('reads only the first layout of the requested name', () => {
    const set = controlSet(
      [binding('smile', [action('MOUSE_CLICK_REGION', 0, { regionId: 'later' })])],
      [
        { layout: DESK, regions: [] },
        { layout: DESK, regions: [region('later')] },
      ],
    );
    expect(actionsForGesture(set, 'smile', DESK)).toEqual([]);
  });

  it('keeps keyboard, scroll and point clicks of a set without a desktop layout', () => {
    const set = controlSet([
      binding('smile', [
        action('KEYBOARD_CHORD', 0),
        action('KEYBOARD_SEQUENCE', 1),
        action('SCROLL', 2),
        action('MOUSE_CLICK_POINT', 3),
        action('MOUSE_CLICK_REGION', 4, { regionId: 'r' }),
      ]),
    ]);
    expect(actionsForGesture(set, 'smile', DESK).map((a) => a.kind)).toEqual([
      'KEYBOARD_CHORD',
      'KEYBOARD_SEQUENCE',
      'SCROLL',
      'MOUSE_CLICK_POINT',
    ]);
  });

  it('never passes touch actions on the desktop layout, but passes direct and unknown kinds', () => {
    const set = controlSet(
      [
        binding('smile', [
          action('TAP_POINT', 0),
          action('TAP_REGION', 1, { regionId: 'r' }),
          action('SWIPE', 2),
          action('DIRECT_ACTION', 3, { actionKey: 'flip' }),
          action('VOICE_COMMAND', 4),
        ]),
      ],
      [{ layout: DESK, regions: [region('r')] }],
    );
    expect(actionsForGesture(set, 'smile', DESK).map((a) => a.kind)).toEqual(['DIRECT_ACTION', 'VOICE_COMMAND']);
  });

  it('passes tap regions on a touch layout only when the region is there', () => {
    const set = controlSet(
      [binding('smile', [action('TAP_REGION', 0, { regionId: 'r' }, 'tap'), action('MOUSE_CLICK_POINT', 1)])],
      [{ layout: 'MOBILE_PORTRAIT', regions: [region('r')] }],
    );
    expect(actionsForGesture(set, 'smile', 'MOBILE_PORTRAIT').map((a) => a.id)).toEqual(['tap']);
  });
});

describe('layoutRegions', () => {
  it("gives the first matching layout's regions, or none", () => {
    const set = controlSet([], [{ layout: DESK, regions: [region('a'), region('b')] }]);
    expect(layoutRegions(set, DESK).map((r) => r.id)).toEqual(['a', 'b']);
    expect(layoutRegions(set, 'TABLET')).toEqual([]);
  });
});

describe('pickControlSet', () => {
  const sets = [controlSet([], [], 'one'), controlSet([], [], 'two')];

  it.each<[string | null | undefined, string | undefined]>([
    ['two', 'two'],
    ['missing', 'one'],
    [null, 'one'],
    [undefined, 'one'],
  ])('with id %j picks %j', (id, expected) => {
    expect(pickControlSet(sets, id)?.id).toBe(expected);
  });

  it('gives none for an empty list', () => {
    expect(pickControlSet([], 'one')).toBeUndefined();
  });
});
