import { describe, expect, it } from 'vitest';

import type { ControlAction, ControlSet } from './controlSet';
import { actionsInRunOrder, controlSetsOf, recordsOf } from './records';
import { actionsForGesture, layoutRegions, pickControlSet } from './selection';
import { action, binding, controlSet, region } from './testing/fixtures';

const DESK = 'DESKTOP_LANDSCAPE';
const first = controlSet([], [], 'first');
const second = controlSet([], [], 'second');
const fallback = controlSet([], [], 'default');

describe('controlSetsOf', () => {
  it.each([
    [
      'null among the sets',
      { profile: fallback, profiles: [null, first, 'text', 3, [second], second] },
      ['first', 'second'],
    ],
    ['only entries that are not sets', { profile: fallback, profiles: [null, 'text'] }, ['default']],
    ['a list that is not a list', { profile: fallback, profiles: 'sets' }, ['default']],
    ['no list', { profile: fallback }, ['default']],
    ['a default that is not a set', { profile: null, profiles: [null] }, []],
    ['no account data', null, []],
  ])('%s', (_case, bootstrap, ids) => {
    expect(controlSetsOf(bootstrap).map((set) => set.id)).toEqual(ids);
  });

  it('keeps the sets as delivered (the same records)', () => {
    expect(controlSetsOf({ profiles: [null, first] })[0]).toBe(first);
  });
});

describe('a Control Set with entries that are not records', () => {
  const chord = action('KEYBOARD_CHORD', 1, { keys: ['a'] }, 'chord');
  const click = action('MOUSE_CLICK_REGION', 0, { regionId: 'box' }, 'click');
  const set = {
    ...controlSet(
      [
        null,
        'smile',
        binding('smile', [null, chord, 5, click] as unknown as ControlAction[]),
      ] as unknown as ControlSet['bindings'],
      [null, { layout: DESK, regions: [null, region('box'), 'box'] }] as unknown as ControlSet['layouts'],
    ),
  };

  it('still gives the valid binding its valid actions, in run order', () => {
    expect(actionsForGesture(set, 'smile', DESK).map((a) => a.id)).toEqual(['click', 'chord']);
    expect(layoutRegions(set, DESK).map((r) => r.id)).toEqual(['box']);
  });

  it('is still picked, and a list holding null gives its first set', () => {
    expect(pickControlSet([null, set] as unknown as ControlSet[], 'nothing')).toBe(set);
    expect(pickControlSet([null] as unknown as ControlSet[], 'nothing')).toBeUndefined();
  });
});

describe('actionsInRunOrder', () => {
  it('runs a missing or unusable order as 0, and equal orders as stored', () => {
    const noOrder = { id: 'none', kind: 'SCROLL', config: {} };
    const textOrder = { ...action('SCROLL', 0, {}, 'text'), order: '2' };
    const ordered = actionsInRunOrder([
      action('SCROLL', 1, {}, 'one'),
      noOrder,
      textOrder,
      action('SCROLL', -1, {}, 'minus'),
    ]);
    expect(ordered.map((a) => a.id)).toEqual(['minus', 'none', 'text', 'one']);
  });

  it('reads only lists', () => {
    expect(recordsOf({ 0: first })).toEqual([]);
  });
});
