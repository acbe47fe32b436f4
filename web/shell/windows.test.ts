// The window, web-view and event wrappers over the real bridge script and a fake host that
// answers like the native side.
import { beforeEach, describe, expect, it } from 'vitest';

import { emit, emitTo, listen } from './events';
import { createWebviewWindow } from './webviewWindow';
import { currentWindowLabel, getAllWindows, getCurrentWindow, getWindow, ShellWindow } from './window';
import { installFakeHost } from './testing/fakeHost';

const host = installFakeHost('mapper');

beforeEach(() => host.clear());

describe('windows', () => {
  it('knows its own window and sends every control call with the target label', async () => {
    expect(currentWindowLabel()).toBe('mapper');
    const main = new ShellWindow('main');
    await main.setSize({ width: 360, height: 132 });
    await main.setPosition({ x: 900, y: 28 });
    await main.setAlwaysOnTop(true);
    await main.setFocusable(false);
    await main.center();
    await main.currentMonitor();
    await getCurrentWindow().close();
    expect(host.calls).toEqual([
      { cmd: 'plugin:window|set_size', args: { label: 'main', width: 360, height: 132 } },
      { cmd: 'plugin:window|set_position', args: { label: 'main', x: 900, y: 28 } },
      { cmd: 'plugin:window|set_always_on_top', args: { label: 'main', value: true } },
      { cmd: 'plugin:window|set_focusable', args: { label: 'main', value: false } },
      { cmd: 'plugin:window|center', args: { label: 'main' } },
      { cmd: 'plugin:window|current_monitor', args: { label: 'main' } },
      { cmd: 'plugin:window|close', args: { label: 'mapper' } },
    ]);
  });

  it('finds an open window by label, and none once it is gone', async () => {
    host.answer = (cmd) =>
      cmd === 'plugin:window|get_all_windows' ? { ok: true, value: ['main', 'mapper'] } : { ok: true, value: null };
    expect((await getAllWindows()).map((w) => w.label)).toEqual(['main', 'mapper']);
    expect((await getWindow('mapper'))?.label).toBe('mapper');
    expect(await getWindow('mapper2')).toBeNull();
  });

  it('creates a web-view window with flat options and rejects with the host text', async () => {
    const mapper = await createWebviewWindow('mapper', { url: '/?mapper=1', x: 240, y: 120, transparent: true });
    expect(mapper.label).toBe('mapper');
    expect(host.calls[0]).toEqual({
      cmd: 'plugin:webview|create_webview_window',
      args: { label: 'mapper', url: '/?mapper=1', x: 240, y: 120, transparent: true },
    });
    const inUse = 'A window labelled "mapper" is already open; close it first or choose another label.';
    host.answer = () => ({ ok: false, error: inUse });
    await expect(createWebviewWindow('mapper')).rejects.toBe(inUse);
  });
});

describe('events', () => {
  it('resolves listen once the host has the listener and stops on unlisten', async () => {
    const payloads: unknown[] = [];
    const unlisten = await listen<{ profileId: string }>('wrenlow://profiles-updated', (e) => payloads.push(e.payload));
    expect(host.calls[0]).toMatchObject({ cmd: 'plugin:event|listen', args: { event: 'wrenlow://profiles-updated' } });
    host.deliver({ event: 'wrenlow://profiles-updated', payload: { profileId: 'p1' } });
    unlisten();
    host.deliver({ event: 'wrenlow://profiles-updated', payload: { profileId: 'p2' } });
    expect(payloads).toEqual([{ profileId: 'p1' }]);
    expect(host.calls[1]).toEqual({
      cmd: 'plugin:event|unlisten',
      args: { event: 'wrenlow://profiles-updated', eventId: host.calls[0].args.handler },
    });
  });

  it('rejects listen with the host text and never host.calls a refused handler', async () => {
    host.answer = () => ({ ok: false, error: 'Command plugin:event|listen not allowed by ACL' });
    const payloads: unknown[] = [];
    await expect(listen('wrenlow://toggle', (e) => payloads.push(e.payload))).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL',
    );
    host.deliver({ event: 'wrenlow://toggle', payload: null });
    expect(payloads).toEqual([]);
  });

  it('emits to every window or to one window by label', async () => {
    await emit('wrenlow://profiles-updated', { profileId: 'p1' });
    await emitTo('main', 'wrenlow://profiles-updated');
    expect(host.calls).toEqual([
      { cmd: 'plugin:event|emit', args: { event: 'wrenlow://profiles-updated', payload: { profileId: 'p1' } } },
      { cmd: 'plugin:event|emit_to', args: { target: 'main', event: 'wrenlow://profiles-updated', payload: null } },
    ]);
  });
});
