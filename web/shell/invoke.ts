// The page's one door to the native host: every command call goes through `invoke`.
// A failed command rejects with the host's error text itself (a string), never an Error object.

export type InvokeArgs = Record<string, unknown>;

/** The bridge the host's document-start script installs; nothing else may touch it. */
interface HostBridge {
  invoke(cmd: string, args: InvokeArgs): Promise<unknown>;
}

function bridge(): HostBridge | undefined {
  return (globalThis as { __wrenlowHost?: HostBridge }).__wrenlowHost;
}

export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const host = bridge();
  if (!host) return Promise.reject('Wrenlow desktop host is not available.');
  return host.invoke(cmd, args) as Promise<T>;
}

/** Reads a failure from invoke (or anything else) as text: an error's message, else the value itself. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
