import { describe, expect, it } from 'vitest';

import { controlSet } from '../../controls/testing/fixtures';
import { CHOOSE_SET_FIRST, FOCUS_TARGET_FIRST, openMapperForFocusedApp } from './mapperShortcut';
import type { ActiveWindowInfo } from '../context/nativeTypes';
import { callNames, createFakeContext } from '../testing/fakeContext';

const DECK: ActiveWindowInfo = {
  appName: 'deck',
  title: 'Deck',
  processPath: '/usr/bin/deck',
  x: 10,
  y: 20,
  width: 800,
  height: 600,
};

function contextWith(target: ActiveWindowInfo | null | 'fail') {
  const ctx = createFakeContext();
  ctx.controller.activeControlSet = controlSet([], [], 'set-7');
  ctx.fakes.bridge.getActiveWindowInfo = async () => {
    if (target === 'fail') throw 'The foreground window cannot be read.';
    return target;
  };
  return ctx;
}

describe('openMapperForFocusedApp', () => {
  it('opens the mapper over the focused application for the active set', async () => {
    const ctx = contextWith(DECK);
    await openMapperForFocusedApp(ctx);
    expect(ctx.log.at(-1)).toEqual({ name: 'bridge.openScreenMapper', args: [DECK, 'set-7'] });
    expect(ctx.store.get().errorBanner).toBeNull();
  });

  it('asks for a Control Set first', async () => {
    const ctx = contextWith(DECK);
    ctx.controller.activeControlSet = null;
    await openMapperForFocusedApp(ctx);
    expect(ctx.store.get().errorBanner).toBe(CHOOSE_SET_FIRST);
    expect(callNames(ctx, 'bridge')).toEqual([]);
  });

  it.each([
    ['no readable foreground window', null],
    ['a failed query', 'fail' as const],
    ['the controller itself', { ...DECK, appName: 'wrenlow-desktop' }],
    ['the mapper window', { ...DECK, appName: 'Wrenlow', title: 'Wrenlow screen mapper' }],
  ])('refuses %s', async (_what, target) => {
    const ctx = contextWith(target);
    await openMapperForFocusedApp(ctx);
    expect(ctx.store.get().errorBanner).toBe(FOCUS_TARGET_FIRST);
    expect(callNames(ctx, 'bridge.openScreenMapper')).toEqual([]);
  });

  it('shows a failure to open the window instead of leaving it unhandled', async () => {
    const ctx = contextWith(DECK);
    ctx.fakes.bridge.openScreenMapper = async () => {
      throw 'invalid args `url` for command `plugin:webview|create_webview_window`: blanks';
    };
    await openMapperForFocusedApp(ctx);
    expect(ctx.store.get().errorBanner).toBe(
      'invalid args `url` for command `plugin:webview|create_webview_window`: blanks',
    );
  });
});
