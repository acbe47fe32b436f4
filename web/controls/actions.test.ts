import { describe, expect, it } from 'vitest';
import { actionAllowedOnLayout, createAction, describeAction } from './actions';
import type { ControlAction } from './controlSet';

describe('createAction', () => {
  it.each([
    ['KEYBOARD_CHORD', { keys: [] }],
    ['KEYBOARD_SEQUENCE', { steps: [] }],
    ['MOUSE_CLICK_REGION', { regionId: '' }],
    ['TAP_REGION', { regionId: '' }],
    ['MOUSE_CLICK_POINT', { x: 0.5, y: 0.5 }],
    ['TAP_POINT', { x: 0.5, y: 0.5 }],
    ['SWIPE', { direction: 'UP', distance: 0.35, durationMs: 280 }],
    ['SCROLL', { direction: 'DOWN', amount: 0.35 }],
    ['DIRECT_ACTION', { adapterId: '', actionKey: '' }],
  ])('gives %s its default configuration', (kind, config) => {
    const action = createAction(kind, 3);
    expect(action).toEqual({ id: expect.stringMatching(/^action_[0-9a-z]{1,8}$/), kind, order: 3, config });
  });

  it('defaults the order to 0 and makes a new id each time', () => {
    const first = createAction('SCROLL');
    const second = createAction('SCROLL');
    expect(first?.order).toBe(0);
    expect(first?.id).not.toBe(second?.id);
  });

  it('hands out configurations that are not shared', () => {
    const first = createAction('KEYBOARD_CHORD');
    (first?.config.keys as string[]).push('Enter');
    expect(createAction('KEYBOARD_CHORD')?.config).toEqual({ keys: [] });
  });

  it('gives no action for a kind it does not know', () => {
    expect(createAction('HOVER')).toBeUndefined();
    expect(createAction('keyboard_chord')).toBeUndefined();
  });
});

describe('actionAllowedOnLayout', () => {
  const allowedOnDesktop: Record<string, boolean> = {
    KEYBOARD_CHORD: true,
    KEYBOARD_SEQUENCE: true,
    MOUSE_CLICK_REGION: true,
    TAP_REGION: false,
    MOUSE_CLICK_POINT: true,
    TAP_POINT: false,
    SWIPE: false,
    SCROLL: true,
    DIRECT_ACTION: true,
    VOICE_COMMAND: true,
  };

  it.each(Object.entries(allowedOnDesktop))('%s on the desktop layout: %s', (kind, allowed) => {
    expect(actionAllowedOnLayout({ kind }, 'DESKTOP_LANDSCAPE')).toBe(allowed);
  });

  it.each(Object.entries(allowedOnDesktop))(
    '%s on another layout reverses only the touch and mouse kinds',
    (kind, allowedOnDesk) => {
      const touchOrMouse = ['TAP_REGION', 'TAP_POINT', 'SWIPE', 'MOUSE_CLICK_POINT', 'MOUSE_CLICK_REGION'].includes(
        kind,
      );
      expect(actionAllowedOnLayout({ kind }, 'MOBILE_PORTRAIT')).toBe(touchOrMouse ? !allowedOnDesk : true);
    },
  );
});

describe('describeAction', () => {
  const action = (kind: string, config: unknown): ControlAction =>
    ({ id: 'a', kind, order: 0, config }) as ControlAction;

  it.each<[string, unknown, string]>([
    ['KEYBOARD_CHORD', { keys: ['Ctrl', 'c'] }, 'Control + C'],
    ['KEYBOARD_CHORD', { keys: ['Shift', 7, 'Shift', null, ''] }, 'Shift'],
    ['KEYBOARD_CHORD', { keys: [] }, 'Keyboard shortcut'],
    ['KEYBOARD_CHORD', { keys: 'Enter' }, 'Keyboard shortcut'],
    ['KEYBOARD_CHORD', {}, 'Keyboard shortcut'],
    ['KEYBOARD_SEQUENCE', { steps: [{ keys: ['a'] }] }, 'Keyboard sequence (1 step)'],
    ['KEYBOARD_SEQUENCE', { steps: [{}, {}, {}] }, 'Keyboard sequence (3 steps)'],
    ['KEYBOARD_SEQUENCE', {}, 'Keyboard sequence (0 steps)'],
    ['KEYBOARD_SEQUENCE', { steps: 'many' }, 'Keyboard sequence (0 steps)'],
    ['MOUSE_CLICK_REGION', { regionId: 'r' }, 'Click mapped box'],
    ['MOUSE_CLICK_POINT', { x: 0.1, y: 0.2 }, 'Click screen position'],
    ['SCROLL', { direction: 'DOWN' }, 'Scroll DOWN'],
    ['SCROLL', { direction: ' up ' }, 'Scroll  up'],
    ['SCROLL', {}, 'Scroll'],
    ['DIRECT_ACTION', { actionKey: 'reveal_answer' }, 'reveal_answer'],
    ['DIRECT_ACTION', { actionKey: '' }, 'Direct action'],
    ['TAP_REGION', { regionId: 'r' }, 'tap region'],
    ['SWIPE', {}, 'swipe'],
    ['VOICE_COMMAND', {}, 'voice command'],
    ['KEYBOARD_CHORD', null, 'Keyboard shortcut'],
  ])('%s %j reads %j', (kind, config, expected) => {
    expect(describeAction(action(kind, config))).toBe(expected);
  });
});
