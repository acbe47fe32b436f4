// The host's document-start bridge (src/gtk/host_bridge.js), run in a fresh script context per
// test with a fake message handler in place of WebKit's.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { describe, expect, it } from 'vitest';

import type { HostBridge } from './bridge';

const source = readFileSync(fileURLToPath(new URL('../../src/gtk/host_bridge.js', import.meta.url)), 'utf8')
  .replace('__WRENLOW_HANDLER_NAME__', 'wrenlowIpc')
  .replace('__WRENLOW_BRIDGE_TOKEN__', JSON.stringify('token-1'));

type Reply = (message: string) => unknown;

function loadBridge(reply: Reply = () => JSON.stringify({ ok: true, value: null })) {
  const posted: unknown[] = [];
  const errors: unknown[] = [];
  const sandbox: Record<string, unknown> = {
    console: { error: (...args: unknown[]) => errors.push(args) },
    window: {
      webkit: {
        messageHandlers: {
          wrenlowIpc: {
            postMessage: (message: unknown) => {
              posted.push(message);
              return Promise.resolve().then(() => reply(message as string));
            },
          },
        },
      },
    },
  };
  vm.runInNewContext(source, sandbox);
  return { host: sandbox.__wrenlowHost as HostBridge, posted, errors, sandbox };
}

describe('host bridge calls', () => {
  it('posts the call with the view token as JSON text and resolves with the answer', async () => {
    const { host, posted } = loadBridge(() => JSON.stringify({ ok: true, value: { executed: 1 } }));
    await expect(host.invoke('execute_control_actions', { actions: [], regions: [] })).resolves.toEqual({
      executed: 1,
    });
    await host.invoke('desktop_platform', undefined as unknown as Record<string, unknown>);
    expect(posted.map((m) => JSON.parse(m as string))).toEqual([
      { token: 'token-1', cmd: 'execute_control_actions', args: { actions: [], regions: [] } },
      { token: 'token-1', cmd: 'desktop_platform', args: {} },
    ]);
  });

  it('rejects with the plain error text, whatever way the call failed', async () => {
    const cases: Array<[Reply, string]> = [
      [() => JSON.stringify({ ok: false, error: 'Command nope not found' }), 'Command nope not found'],
      [() => Promise.reject(new Error('handler went away')), 'handler went away'],
      [() => 'not json', 'not json'],
    ];
    for (const [reply, text] of cases) {
      const { host } = loadBridge(reply);
      const failure = await host.invoke('x', {}).then(
        () => 'resolved',
        (reason: unknown) => reason,
      );
      expect(typeof failure).toBe('string');
      expect(failure as string).toContain(text === 'not json' ? 'JSON' : text);
    }
  });

  it('refuses arguments that cannot be sent without posting anything', async () => {
    const { host, posted } = loadBridge();
    const failure = await host.invoke('x', { big: 1n }).catch((reason: unknown) => reason);
    expect(typeof failure).toBe('string');
    expect(posted).toEqual([]);
  });
});

describe('host bridge delivery', () => {
  it('hands an event to the handlers of that name only, until they unlisten', () => {
    const { host } = loadBridge();
    const seen: string[] = [];
    const toggle = host.listen('wrenlow://toggle', (e) => seen.push(`toggle:${String(e.payload)}`));
    host.listen('wrenlow://prepare-exit', (e) => seen.push(`exit:${e.event}`));
    const deliver = (host as unknown as { deliver(m: unknown): void }).deliver;
    deliver({ event: 'wrenlow://toggle', payload: null });
    deliver({ event: 'wrenlow://prepare-exit', payload: null });
    host.unlisten(toggle);
    deliver({ event: 'wrenlow://toggle', payload: null });
    expect(seen).toEqual(['toggle:null', 'exit:wrenlow://prepare-exit']);
  });

  it('keeps delivering to the other handlers when one throws', () => {
    const { host, errors } = loadBridge();
    const seen: number[] = [];
    host.listen('e', () => {
      throw new Error('listener fault');
    });
    host.listen('e', () => seen.push(1));
    (host as unknown as { deliver(m: unknown): void }).deliver({ event: 'e', payload: 1 });
    expect(seen).toEqual([1]);
    expect(errors).toHaveLength(1);
  });

  it('passes channel messages in order to the open channel and drops them once it is closed', () => {
    const { host } = loadBridge();
    const deliver = (host as unknown as { deliver(m: unknown): void }).deliver;
    const messages: unknown[] = [];
    const id = host.openChannel((m) => messages.push(m));
    deliver({ channel: id, message: { event: 'Started', data: { contentLength: null } } });
    deliver({ channel: id, message: { event: 'Progress', data: { chunkLength: 3 } } });
    deliver({ channel: id + 1, message: 'elsewhere' });
    host.closeChannel(id);
    deliver({ channel: id, message: { event: 'Finished' } });
    expect(messages).toEqual([
      { event: 'Started', data: { contentLength: null } },
      { event: 'Progress', data: { chunkLength: 3 } },
    ]);
  });

  it('cannot be replaced by the page once installed', () => {
    const { host, sandbox } = loadBridge();
    vm.runInNewContext('try { globalThis.__wrenlowHost = {}; } catch (e) {}', sandbox);
    vm.runInNewContext(source, sandbox);
    expect(sandbox.__wrenlowHost).toBe(host);
    expect(Object.isFrozen(host)).toBe(true);
  });
});

describe('host bridge listeners and ids', () => {
  const parsed = (posted: unknown[]) => posted.map((m) => JSON.parse(m as string) as { cmd: string; args: unknown });

  it('registers each listener with the host and withdraws it on unlisten', async () => {
    const { host, posted } = loadBridge();
    const id = host.listen('wrenlow://toggle', () => {});
    await host.listening(id);
    host.unlisten(id);
    host.unlisten(id);
    await Promise.resolve();
    expect(parsed(posted).map(({ cmd, args }) => ({ cmd, args }))).toEqual([
      { cmd: 'plugin:event|listen', args: { event: 'wrenlow://toggle', handler: id } },
      { cmd: 'plugin:event|unlisten', args: { event: 'wrenlow://toggle', eventId: id } },
    ]);
  });

  it('drops a listener the host refuses and reports the refusal text', async () => {
    const refusal = 'Command plugin:event|listen not allowed by ACL';
    const { host } = loadBridge(() => JSON.stringify({ ok: false, error: refusal }));
    const seen: unknown[] = [];
    const id = host.listen('wrenlow://toggle', (e) => seen.push(e.payload));
    await expect(host.listening(id)).rejects.toBe(refusal);
    (host as unknown as { deliver(m: unknown): void }).deliver({ event: 'wrenlow://toggle', payload: 1 });
    expect(seen).toEqual([]);
  });

  it('numbers channels and listeners from a fresh random start in every page', () => {
    const first = loadBridge().host;
    const second = loadBridge().host;
    const a = first.openChannel(() => {});
    const b = second.openChannel(() => {});
    expect(Number.isSafeInteger(a) && Number.isSafeInteger(b)).toBe(true);
    expect(a).not.toBe(b);
    expect(first.openChannel(() => {})).toBe(a + 1);
  });

  it('tells the page the label of its window', () => {
    const labelled = source.replace("'__WRENLOW_WINDOW_LABEL__'", JSON.stringify('mapper'));
    const sandbox: Record<string, unknown> = { window: { webkit: { messageHandlers: { wrenlowIpc: {} } } } };
    vm.runInNewContext(labelled, sandbox);
    expect((sandbox.__wrenlowHost as HostBridge).label).toBe('mapper');
  });
});
