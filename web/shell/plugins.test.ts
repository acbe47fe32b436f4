// The wrappers of the host's store, launch-at-login and shortcut commands, over the real bridge
// script and a fake host that answers like the native side.
import { beforeEach, describe, expect, it } from 'vitest';

import * as autostart from './autostart';
import * as globalShortcut from './globalShortcut';
import type { ShortcutEvent } from './globalShortcut';
import { loadStore } from './store';
import { installFakeHost } from './testing/fakeHost';

const host = installFakeHost();

beforeEach(() => host.clear());

function channelOf(call: { args: Record<string, unknown> }): number {
  return (call.args.handler as { __wrenlowChannel: number }).__wrenlowChannel;
}

describe('globalShortcut', () => {
  it('registers with a channel that hands each press and release to the handler', async () => {
    const events: ShortcutEvent[] = [];
    await globalShortcut.register(['CommandOrControl+Shift+F', 'CommandOrControl+Shift+M'], (e) => events.push(e));

    expect(host.calls).toHaveLength(1);
    expect(host.calls[0].cmd).toBe('plugin:global-shortcut|register');
    expect(host.calls[0].args.shortcuts).toEqual(['CommandOrControl+Shift+F', 'CommandOrControl+Shift+M']);
    const channel = channelOf(host.calls[0]);
    host.deliver({ channel, message: { shortcut: 'CommandOrControl+Shift+F', id: 1, state: 'Pressed' } });
    host.deliver({ channel, message: { shortcut: 'CommandOrControl+Shift+F', id: 1, state: 'Released' } });
    expect(events.map((e) => e.state)).toEqual(['Pressed', 'Released']);

    await globalShortcut.unregister(['CommandOrControl+Shift+F', 'CommandOrControl+Shift+M']);
  });

  it('takes a single accelerator as a list of one', async () => {
    await globalShortcut.register('Alt+F9', () => {});
    await globalShortcut.unregister('Alt+F9');
    expect(host.calls.map((c) => c.args.shortcuts)).toEqual([['Alt+F9'], ['Alt+F9']]);
  });

  it('rejects with the host text and stops listening when the host refuses', async () => {
    host.answer = () => ({ ok: false, error: 'The shortcut Control+Shift+F is already taken by another application.' });
    const events: ShortcutEvent[] = [];
    const failure = await globalShortcut
      .register('CommandOrControl+Shift+F', (e) => events.push(e))
      .catch((reason: unknown) => reason);
    expect(failure).toBe('The shortcut Control+Shift+F is already taken by another application.');
    host.deliver({ channel: channelOf(host.calls[0]), message: { shortcut: 'x', id: 1, state: 'Pressed' } });
    expect(events).toEqual([]);
  });

  it('closes a channel only once none of its shortcuts is registered', async () => {
    const events: string[] = [];
    await globalShortcut.register(['F1', 'F2'], (e) => events.push(e.shortcut));
    const channel = channelOf(host.calls[0]);

    await globalShortcut.unregister('F1');
    host.deliver({ channel, message: { shortcut: 'F2', id: 2, state: 'Pressed' } });
    await globalShortcut.unregister('F2');
    host.deliver({ channel, message: { shortcut: 'F2', id: 2, state: 'Released' } });

    expect(events).toEqual(['F2']);
  });

  it('moves a shortcut registered again to the new handler and closes the old channel', async () => {
    const first: string[] = [];
    const second: string[] = [];
    await globalShortcut.register('F3', (e) => first.push(e.state));
    await globalShortcut.register('F3', (e) => second.push(e.state));
    host.deliver({ channel: channelOf(host.calls[0]), message: { shortcut: 'F3', id: 1, state: 'Pressed' } });
    host.deliver({ channel: channelOf(host.calls[1]), message: { shortcut: 'F3', id: 2, state: 'Pressed' } });
    expect(first).toEqual([]);
    expect(second).toEqual(['Pressed']);
    await globalShortcut.unregister('F3');
  });
});

describe('autostart', () => {
  it('asks, enables and disables through the three commands', async () => {
    host.answer = (cmd) => ({ ok: true, value: cmd === 'plugin:autostart|is_enabled' ? true : null });
    await expect(autostart.isEnabled()).resolves.toBe(true);
    await expect(autostart.enable()).resolves.toBeUndefined();
    await expect(autostart.disable()).resolves.toBeUndefined();
    expect(host.calls).toEqual([
      { cmd: 'plugin:autostart|is_enabled', args: {} },
      { cmd: 'plugin:autostart|enable', args: {} },
      { cmd: 'plugin:autostart|disable', args: {} },
    ]);
  });

  it('rejects with the host text', async () => {
    host.answer = () => ({ ok: false, error: 'Command plugin:autostart|enable not allowed by ACL' });
    await expect(autostart.enable()).rejects.toBe('Command plugin:autostart|enable not allowed by ACL');
  });
});

describe('store', () => {
  it('speaks the host store commands with the id from load', async () => {
    host.answer = (cmd, args) => {
      switch (cmd) {
        case 'plugin:store|load':
          return { ok: true, value: 4 };
        case 'plugin:store|get':
          return {
            ok: true,
            value: args.key === 'installationId' ? { exists: true, value: 'u-1' } : { exists: false, value: null },
          };
        case 'plugin:store|delete':
          return { ok: true, value: true };
        default:
          return { ok: true, value: null };
      }
    };
    const store = await loadStore('wrenlow-desktop.json');
    await expect(store.get('installationId')).resolves.toBe('u-1');
    await expect(store.get('absent')).resolves.toBeUndefined();
    await store.set('selectedControlProfileId', 'set-1');
    await expect(store.delete('selectedControlProfileId')).resolves.toBe(true);
    await store.save();
    expect(host.calls).toEqual([
      { cmd: 'plugin:store|load', args: { path: 'wrenlow-desktop.json' } },
      { cmd: 'plugin:store|get', args: { rid: 4, key: 'installationId' } },
      { cmd: 'plugin:store|get', args: { rid: 4, key: 'absent' } },
      { cmd: 'plugin:store|set', args: { rid: 4, key: 'selectedControlProfileId', value: 'set-1' } },
      { cmd: 'plugin:store|delete', args: { rid: 4, key: 'selectedControlProfileId' } },
      { cmd: 'plugin:store|save', args: { rid: 4 } },
    ]);
  });

  it('passes a refused load on as its text', async () => {
    host.answer = () => ({
      ok: false,
      error: 'The store path "../x.json" is refused: it names a folder; give a plain file name.',
    });
    await expect(loadStore('../x.json')).rejects.toBe(
      'The store path "../x.json" is refused: it names a folder; give a plain file name.',
    );
  });
});
