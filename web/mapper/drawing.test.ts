import { describe, expect, it } from 'vitest';

import type { GestureKey } from '../tracking/vocabulary';
import {
  beginDrag,
  chooseBoxGesture,
  extendDrag,
  finishDrag,
  gestureChoicesFor,
  nextGestureChoices,
  overlayPoint,
  removeDraft,
  switchMapperControlSet,
  updateDraft,
  SWITCH_QUESTION,
} from './drawing';
import { initialMapperState, type GestureOption, type MapperState } from './mapperTypes';

const A = 'smile' as GestureKey;
const B = 'head_right' as GestureKey;
const C = 'eye_up' as GestureKey;
const OPTIONS: GestureOption[] = [
  { key: A, displayName: 'Smile' },
  { key: B, displayName: 'Head Right' },
  { key: C, displayName: 'Eye Up' },
];

function ready(): MapperState {
  return { ...initialMapperState('set-1'), gestureOptions: OPTIONS, nextGesture: A };
}

function drag(state: MapperState, from: [number, number], to: [number, number], uuid = 'u'): MapperState {
  const moved = extendDrag(beginDrag(state, { x: from[0], y: from[1] }), { x: to[0], y: to[1] });
  return finishDrag(moved, { x: to[0], y: to[1] }, uuid);
}

describe('overlayPoint', () => {
  const rect = { left: 100, top: 50, width: 400, height: 200 };
  it.each([
    [
      { clientX: 300, clientY: 150 },
      { x: 0.5, y: 0.5 },
    ],
    [
      { clientX: 100, clientY: 50 },
      { x: 0, y: 0 },
    ],
    [
      { clientX: 20, clientY: 900 },
      { x: 0, y: 1 },
    ],
    [
      { clientX: 700, clientY: -5 },
      { x: 1, y: 0 },
    ],
  ])('%j -> %j', (pointer, expected) => {
    expect(overlayPoint(pointer, rect)).toEqual(expected);
  });

  it('reads a collapsed overlay as its origin', () => {
    expect(overlayPoint({ clientX: 100, clientY: 50 }, { left: 100, top: 50, width: 0, height: 0 })).toEqual({
      x: 0,
      y: 0,
    });
  });
});

describe('the drag', () => {
  it('shows a preview named after the next box and makes a draft in any direction', () => {
    let state = beginDrag(ready(), { x: 0.8, y: 0.9 });
    state = extendDrag(state, { x: 0.2, y: 0.1 });
    expect(state.previewBox).toEqual({
      id: 'preview',
      name: 'Area 1',
      x: 0.2,
      y: 0.1,
      width: expect.closeTo(0.6),
      height: expect.closeTo(0.8),
    });
    state = finishDrag(state, { x: 0.2, y: 0.1 }, 'uuid-1');
    expect(state.previewBox).toBeNull();
    expect(state.dragStart).toBeNull();
    expect(state.drafts).toEqual([
      {
        region: {
          id: 'region_uuid-1',
          name: 'Area 1',
          x: 0.2,
          y: 0.1,
          width: expect.closeTo(0.6),
          height: expect.closeTo(0.8),
        },
        name: 'Area 1',
        gestureKey: A,
      },
    ]);
    expect(state.nextBoxName).toBe('Area 2');
    expect(state.nextGesture).toBe(B);
  });

  it.each([
    ['a click', [0.5, 0.5], [0.5, 0.5]],
    ['a drag narrower than 1 %', [0.5, 0.1], [0.509, 0.9]],
    ['a drag lower than 1 %', [0.1, 0.5], [0.9, 0.5099]],
  ])('adds no box for %s', (_what, from, to) => {
    const state = drag(ready(), from as [number, number], to as [number, number]);
    expect(state.drafts).toEqual([]);
    expect(state.previewBox).toBeNull();
    expect(state.nextBoxName).toBe('Area 1');
  });

  it('ignores moves and releases without a drag', () => {
    const state = ready();
    expect(extendDrag(state, { x: 0.5, y: 0.5 })).toBe(state);
    expect(finishDrag(state, { x: 0.5, y: 0.5 }, 'u')).toBe(state);
  });

  it('names a box "Area {n+1}" when the next-box field is blank, and trims typed names', () => {
    let state = drag(ready(), [0, 0], [0.5, 0.5], 'one');
    state = drag({ ...state, nextBoxName: '   ' }, [0, 0], [0.5, 0.5], 'two');
    state = drag({ ...state, nextBoxName: '  Next card ' }, [0, 0], [0.5, 0.5], 'three');
    expect(state.drafts.map((d) => [d.name, d.region.name])).toEqual([
      ['Area 1', 'Area 1'],
      ['Area 2', 'Area 2'],
      ['Next card', 'Next card'],
    ]);
    expect(state.nextBoxName).toBe('Area 4');
  });

  it('walks through the options and starts again at the first once all are used', () => {
    let state = ready();
    const seen: Array<[GestureKey, GestureKey]> = [];
    for (const uuid of ['1', '2', '3', '4']) {
      state = drag(state, [0.1, 0.1], [0.3, 0.3], uuid);
      seen.push([state.drafts.at(-1)!.gestureKey, state.nextGesture]);
    }
    expect(seen).toEqual([
      [A, B],
      [B, C],
      [C, C],
      [A, C],
    ]);
  });
});

describe('choosing gestures', () => {
  const drafts = (...keys: GestureKey[]) =>
    keys.map((gestureKey, i) => ({
      region: { id: `r${i}`, name: '', x: 0, y: 0, width: 1, height: 1 },
      name: '',
      gestureKey,
    }));

  it.each([
    ['the chosen one while unused', A, [], OPTIONS, A],
    ['the first unused one', A, [A], OPTIONS, B],
    ['the first option once all are used', C, [A, B, C], OPTIONS, A],
    ['the default without options', A, [A], [], 'head_left'],
  ] as const)('%s', (_what, next, used, options, expected) => {
    expect(chooseBoxGesture(next, drafts(...used), options)).toBe(expected);
  });

  it('offers each box its own gesture and the unused ones, in the account order', () => {
    const list = drafts(C, A);
    expect(gestureChoicesFor(list[0], list, OPTIONS).map((o) => o.key)).toEqual([B, C]);
    expect(gestureChoicesFor(list[1], list, OPTIONS).map((o) => o.key)).toEqual([A, B]);
  });

  it('lists a gesture that is not offered first, titled', () => {
    const list = drafts('nod' as GestureKey);
    expect(gestureChoicesFor(list[0], list, OPTIONS)[0]).toEqual({ key: 'nod', displayName: 'Nod' });
    expect(nextGestureChoices({ nextGesture: 'head_left', drafts: [], gestureOptions: [] })).toEqual([
      { key: 'head_left', displayName: 'Head Left' },
    ]);
  });

  it('offers the next box the unused options plus the current choice', () => {
    expect(
      nextGestureChoices({ nextGesture: A, drafts: drafts(A, B), gestureOptions: OPTIONS }).map((o) => o.key),
    ).toEqual([A, C]);
  });
});

describe('editing drafts', () => {
  it('renames a draft and its region, cut to 80 characters, and rebinds or removes it', () => {
    let state = drag(drag(ready(), [0, 0], [0.5, 0.5], '1'), [0, 0], [0.5, 0.5], '2');
    state = updateDraft(state, 0, { name: 'x'.repeat(90) });
    expect(state.drafts[0].name).toBe('x'.repeat(80));
    expect(state.drafts[0].region.name).toBe('x'.repeat(80));
    state = updateDraft(state, 1, { gestureKey: C });
    expect(state.drafts.map((d) => d.gestureKey)).toEqual([A, C]);
    state = removeDraft(state, 0);
    expect(state.drafts.map((d) => d.region.id)).toEqual(['region_2']);
    expect(updateDraft(state, 5, { name: 'none' })).toBe(state);
  });
});

describe('switchMapperControlSet', () => {
  const withDrafts = () =>
    drag(drag({ ...ready(), mapperError: 'old failure' }, [0, 0], [0.5, 0.5], '1'), [0, 0], [0.5, 0.5], '2');

  it('keeps both drafts and the old set when the user declines', () => {
    const state = withDrafts();
    const questions: string[] = [];
    const after = switchMapperControlSet(state, 'set-2', (q) => (questions.push(q), false));
    expect(after).toBe(state);
    expect(questions).toEqual([SWITCH_QUESTION]);
  });

  it('discards the drafts once confirmed', () => {
    const after = switchMapperControlSet(withDrafts(), 'set-2', () => true);
    expect(after).toMatchObject({ drafts: [], previewBox: null, mapperSetId: 'set-2', mapperError: null });
  });

  it('asks nothing without drafts or for the same set', () => {
    const never = () => {
      throw new Error('asked');
    };
    expect(switchMapperControlSet(ready(), 'set-2', never).mapperSetId).toBe('set-2');
    const state = withDrafts();
    expect(switchMapperControlSet(state, 'set-1', never)).toBe(state);
  });
});
