/**
 * Runs the host's real page bridge (src/gtk/host_bridge.js) in Node over a fake WebKit message
 * handler, so web/shell modules can be tested against it: every call is recorded and answered by
 * `answer`, and `deliver` plays the host's messages into the page.
 */
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

export type Answer = { ok: true; value: unknown } | { ok: false; error: string };
export type Deliver = (message: unknown) => void;

export interface FakeHost {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  answer: (cmd: string, args: Record<string, unknown>) => Answer;
  deliver: Deliver;
  /** Forgets the recorded calls and answers every call with null again. */
  clear(): void;
}

export function installFakeHost(windowLabel?: string): FakeHost {
  const host: FakeHost = {
    calls: [],
    answer: () => ({ ok: true, value: null }),
    deliver: () => {},
    clear() {
      host.calls.length = 0;
      host.answer = () => ({ ok: true, value: null });
    },
  };
  let source = readFileSync(fileURLToPath(new URL('../../../src/gtk/host_bridge.js', import.meta.url)), 'utf8')
    .replace('__WRENLOW_HANDLER_NAME__', 'wrenlowIpc')
    .replace('__WRENLOW_BRIDGE_TOKEN__', '"t"');
  if (windowLabel !== undefined) source = source.replace("'__WRENLOW_WINDOW_LABEL__'", JSON.stringify(windowLabel));
  (globalThis as Record<string, unknown>).window = {
    webkit: {
      messageHandlers: {
        wrenlowIpc: {
          postMessage: async (text: string) => {
            const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
            host.calls.push({ cmd, args });
            return JSON.stringify(host.answer(cmd, args));
          },
        },
      },
    },
  };
  vm.runInThisContext(source);
  host.deliver = (globalThis as unknown as { __wrenlowHost: { deliver: Deliver } }).__wrenlowHost.deliver;
  return host;
}
