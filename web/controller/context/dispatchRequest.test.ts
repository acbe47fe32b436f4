import { describe, expect, it } from 'vitest';
import type { ControlAction, Region } from '../../controls/controlSet';
import { actionsForGesture } from '../../controls/selection';
import { action, binding, controlSet, region } from '../../controls/testing/fixtures';
import {
  actionSummary,
  describeActionSafely,
  refusalResult,
  referencedRegions,
  requestRegions,
  resultLines,
} from './dispatchRequest';

const DESK = 'DESKTOP_LANDSCAPE';

describe('requestRegions', () => {
  it('sends only the regions the actions reference, so a broken or unused one harms no other action', () => {
    const broken = { id: 'broken', name: 'b', x: 'left' } as unknown as Region;
    const many = Array.from({ length: 600 }, (_, i) => region(`r${i}`));
    const set = controlSet(
      [
        binding('smile', [
          action('KEYBOARD_CHORD', 0, { keys: ['a'] }),
          action('MOUSE_CLICK_REGION', 1, { regionId: 'r7' }),
        ]),
      ],
      [{ layout: DESK, regions: [broken, ...many, region('r7', 0.9)] }],
    );
    const actions = actionsForGesture(set, 'smile', DESK);
    expect(requestRegions(set, actions, DESK)).toEqual([region('r7')]);
  });

  it('sends no region for keyboard-only actions', () => {
    const set = controlSet([], [{ layout: DESK, regions: [region('a'), region('b')] }]);
    expect(requestRegions(set, [action('KEYBOARD_CHORD', 0, { keys: ['x'] })], DESK)).toEqual([]);
  });

  it('keeps layout order and one region per id for several region actions', () => {
    const regions = [region('b'), region('a'), region('c'), region('a', 0.5)];
    const actions = [
      action('MOUSE_CLICK_REGION', 0, { regionId: 'a' }),
      action('MOUSE_CLICK_REGION', 1, { regionId: 'b' }),
      action('MOUSE_CLICK_REGION', 2, { regionId: 'a' }),
    ];
    expect(referencedRegions(actions, regions)).toEqual([region('b'), region('a')]);
  });

  it('skips entries of the layout that are not objects', () => {
    const regions = [null, 'r', region('a')] as unknown as Region[];
    expect(referencedRegions([action('MOUSE_CLICK_REGION', 0, { regionId: 'a' })], regions)).toEqual([region('a')]);
  });
});

describe('action texts', () => {
  it('joins the summaries with arrows', () => {
    expect(
      actionSummary([action('KEYBOARD_CHORD', 0, { keys: ['Ctrl', 's'] }), action('SCROLL', 1, { direction: 'DOWN' })]),
    ).toBe('Control + S → Scroll DOWN');
  });

  it('never throws on a record of the wrong shape', () => {
    const hostile = {
      kind: 'KEYBOARD_CHORD',
      get config() {
        throw new Error('bad getter');
      },
    } as unknown as ControlAction;
    expect(describeActionSafely(hostile)).toBe('KEYBOARD_CHORD');
    expect(describeActionSafely(null as unknown as ControlAction)).toBe('Action');
  });
});

describe('answers', () => {
  it.each([
    ['a text refusal', 'Wrenlow tracking is not active.', 'Wrenlow tracking is not active.'],
    [
      'an error object',
      new Error('Too many screen regions in one request.'),
      'Too many screen regions in one request.',
    ],
    ['a refusal without text', undefined, 'Native action failed'],
    ['an empty text', '', 'Native action failed'],
  ])('%s becomes one error', (_name, reason, text) => {
    expect(refusalResult(reason, 3)).toEqual({ executed: 0, skipped: 3, errors: [text] });
  });

  it.each([
    ['success', { executed: 1, skipped: 0, errors: [] }, { actionLine: 'Press A · executed ✓' }],
    [
      'a partial failure',
      { executed: 1, skipped: 1, errors: ['SWIPE is not a desktop action.', 'x'] },
      { actionLine: 'Press A · failed', errorBanner: 'SWIPE is not a desktop action.' },
    ],
    [
      'the focus refusal',
      {
        executed: 0,
        skipped: 1,
        errors: [
          'Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will type/click there.',
        ],
      },
      {
        actionLine: 'Switch to your flashcard app once',
        errorBanner:
          'Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will type/click there.',
      },
    ],
  ])('%s', (_name, result, lines) => {
    expect(resultLines('Press A', result)).toEqual(lines);
  });
});
