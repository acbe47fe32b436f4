import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { toggleLaunchAtLogin } from '../handlers/launchAtLogin';
import { openControllerWindow } from './opening';
import { bootstrapData } from '../testing/bootstrap';
import { callNames, createFakeContext, type FakeContext } from '../testing/fakeContext';

let ctx: FakeContext;
let close: () => void = () => {};
beforeEach(() => {
  ctx = createFakeContext();
});
afterEach(() => {
  close();
  vi.useRealTimers();
});

const settled = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('opening the controller window', () => {
  it('loads the account, then asks the platform and the login entry, then installs the update timers', async () => {
    vi.useFakeTimers();
    close = openControllerWindow(ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(callNames(ctx, 'service.fetchBootstrap', 'bridge.getDesktopPlatform', 'launchAtLogin.')).toEqual([
      'service.fetchBootstrap',
      'bridge.getDesktopPlatform',
      'launchAtLogin.isEnabled',
    ]);
    await vi.advanceTimersByTimeAsync(4000);
    expect(callNames(ctx, 'bridge.checkForUpdate')).toEqual(['bridge.checkForUpdate']);
  });

  it('takes the answers of the platform and the login entry, and keeps the initial values when they fail', async () => {
    ctx.fakes.bridge.getDesktopPlatform = async () => 'windows';
    ctx.fakes.launchAtLogin.isEnabled = async () => true;
    close = openControllerWindow(ctx);
    await settled();
    expect(ctx.store.get()).toMatchObject({ platform: 'windows', launchAtLogin: true });

    const failing = createFakeContext();
    failing.fakes.bridge.getDesktopPlatform = async () => Promise.reject('Command desktop_platform not found');
    failing.fakes.launchAtLogin.isEnabled = async () => Promise.reject('autostart unavailable');
    const closeFailing = openControllerWindow(failing);
    await settled();
    expect(failing.store.get()).toMatchObject({ platform: 'desktop', launchAtLogin: false });
    closeFailing();
  });

  it('runs no self-check while not connected, and one on each change to connected', async () => {
    close = openControllerWindow(ctx);
    await settled();
    expect(ctx.store.get().connected).toBe(false);
    expect(ctx.sessions).toHaveLength(0);

    ctx.store.patch({ connected: true, bootstrap: bootstrapData() });
    await settled();
    expect(ctx.sessions).toHaveLength(1);
    expect(ctx.store.get().trackingCheck).toBe('READY');

    ctx.store.patch({ bootstrap: bootstrapData() });
    ctx.store.patch({ connected: false });
    ctx.store.patch({ connected: true });
    await settled();
    expect(ctx.sessions).toHaveLength(2);
  });

  it('checks once the first load connects', async () => {
    ctx.fakes.service.fetchBootstrap = async () => bootstrapData();
    close = openControllerWindow(ctx);
    await settled();
    await settled();
    expect(ctx.store.get().connected).toBe(true);
    expect(ctx.sessions).toHaveLength(1);
  });

  it('stops reacting when closed', async () => {
    close = openControllerWindow(ctx);
    await settled();
    close();
    ctx.store.patch({ connected: true });
    await settled();
    expect(ctx.sessions).toHaveLength(0);
  });
});

describe('toggleLaunchAtLogin', () => {
  it.each([
    [false, 'launchAtLogin.enable', true],
    [true, 'launchAtLogin.disable', false],
  ])('from %s asks %s and follows when it succeeds', async (before, call, after) => {
    ctx.store.patch({ launchAtLogin: before });
    await toggleLaunchAtLogin(ctx);
    expect(callNames(ctx, 'launchAtLogin.')).toEqual([call]);
    expect(ctx.store.get().launchAtLogin).toBe(after);
  });

  it.each([
    [
      true,
      'disable',
      'cannot remove /home/u/.config/autostart/Wrenlow.desktop: Permission denied',
      'cannot remove /home/u/.config/autostart/Wrenlow.desktop: Permission denied',
    ],
    [
      false,
      'enable',
      new Error('cannot write /home/u/.config/autostart/Wrenlow.desktop: Read-only file system'),
      'cannot write /home/u/.config/autostart/Wrenlow.desktop: Read-only file system',
    ],
    [false, 'enable', '', 'Wrenlow could not change whether it starts when you log in.'],
  ] as const)(
    "leaves the box as it was (%s) and shows the host's text when %s is refused",
    async (before, call, refusal, banner) => {
      ctx.store.patch({ launchAtLogin: before });
      ctx.fakes.launchAtLogin[call] = async () => Promise.reject(refusal);
      await toggleLaunchAtLogin(ctx);
      expect(ctx.store.get()).toMatchObject({ launchAtLogin: before, errorBanner: banner });
    },
  );
});
