// The page's one door to the native host: every command call goes through `invoke`.
// A failed command rejects with the host's error text itself (a string), never an Error object.
import { HOST_UNAVAILABLE, hostBridge } from './bridge';

export type InvokeArgs = Record<string, unknown>;

export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const host = hostBridge();
  if (!host) return Promise.reject(HOST_UNAVAILABLE);
  return host.invoke(cmd, args) as Promise<T>;
}

/** Reads a failure from invoke (or anything else) as text: an error's message, else the value itself. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
