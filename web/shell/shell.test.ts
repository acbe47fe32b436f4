// web/shell's wrappers over the host bridge: first in a plain browser (no host), then with the
// real bridge installed over a fake host.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { beforeAll, describe, expect, it } from 'vitest';

import { HOST_UNAVAILABLE } from './bridge';
import { Channel } from './channel';
import { emit, listen } from './events';
import { errorText, invoke } from './invoke';

type Deliver = (message: unknown) => void;

describe('without a host', () => {
  it('rejects calls with a text and lets listeners and channels be made', async () => {
    await expect(invoke('desktop_platform')).rejects.toBe(HOST_UNAVAILABLE);
    const unlisten = await listen('wrenlow://toggle', () => {});
    expect(() => unlisten()).not.toThrow();
    expect(JSON.stringify(new Channel())).toBe('{"__wrenlowChannel":-1}');
  });
});

describe('with the host bridge', () => {
  const calls: Array<{ cmd: string; args: unknown }> = [];
  let answer: (cmd: string) => unknown = () => ({ ok: true, value: null });
  const source = readFileSync(fileURLToPath(new URL('../../src/gtk/host_bridge.js', import.meta.url)), 'utf8')
    .replace('__WRENLOW_HANDLER_NAME__', 'wrenlowIpc')
    .replace('__WRENLOW_BRIDGE_TOKEN__', '"t"');
  let deliver: Deliver = () => {};
  beforeAll(() => {
    (globalThis as Record<string, unknown>).window = {
      webkit: {
        messageHandlers: {
          wrenlowIpc: {
            postMessage: async (text: string) => {
              const { cmd, args } = JSON.parse(text) as { cmd: string; args: unknown };
              calls.push({ cmd, args });
              return JSON.stringify(answer(cmd));
            },
          },
        },
      },
    };
    vm.runInThisContext(source);
    deliver = (globalThis as unknown as { __wrenlowHost: { deliver: Deliver } }).__wrenlowHost.deliver;
  });

  it('resolves with the answer and rejects with the text of a failed command', async () => {
    answer = (cmd) =>
      cmd === 'desktop_platform' ? { ok: true, value: 'linux' } : { ok: false, error: `Command ${cmd} not found` };
    await expect(invoke<string>('desktop_platform')).resolves.toBe('linux');
    const failure = await invoke('nope').catch((reason: unknown) => reason);
    expect(failure).toBe('Command nope not found');
    expect(errorText(failure)).toBe('Command nope not found');
  });

  it('listens until the returned function is called, which may be called again safely', async () => {
    answer = () => ({ ok: true, value: null });
    const payloads: unknown[] = [];
    const unlisten = await listen<number>('wrenlow://profiles-updated', (e) => payloads.push(e.payload));
    deliver({ event: 'wrenlow://profiles-updated', payload: 1 });
    unlisten();
    unlisten();
    deliver({ event: 'wrenlow://profiles-updated', payload: 2 });
    expect(payloads).toEqual([1]);
  });

  it('emits through the event command with a null payload by default', async () => {
    answer = () => ({ ok: true, value: null });
    calls.length = 0;
    await emit('wrenlow://profiles-updated');
    await emit('wrenlow://x', { id: 3 });
    expect(calls).toEqual([
      { cmd: 'plugin:event|emit', args: { event: 'wrenlow://profiles-updated', payload: null } },
      { cmd: 'plugin:event|emit', args: { event: 'wrenlow://x', payload: { id: 3 } } },
    ]);
  });

  it('sends a channel as its id and hands its messages to onmessage in order', async () => {
    const received: unknown[] = [];
    const channel = new Channel<{ event: string }>((m) => received.push(m.event));
    calls.length = 0;
    await invoke('install_update', { onEvent: channel });
    expect(calls[0].args).toEqual({ onEvent: { __wrenlowChannel: channel.id } });
    deliver({ channel: channel.id, message: { event: 'Started' } });
    deliver({ channel: channel.id, message: { event: 'Finished' } });
    channel.close();
    deliver({ channel: channel.id, message: { event: 'late' } });
    expect(received).toEqual(['Started', 'Finished']);
  });
});

describe('errorText', () => {
  it('reads texts, errors and anything else as text', () => {
    expect(errorText('NO_PENDING_UPDATE')).toBe('NO_PENDING_UPDATE');
    expect(errorText(new Error('boom'))).toBe('boom');
    expect(errorText(42)).toBe('42');
  });
});
