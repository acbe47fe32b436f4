// The bridge object the host's document-start script installs as `globalThis.__wrenlowHost`
// (src/gtk/host_bridge.js). Only the modules of web/shell touch it.

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export interface HostBridge {
  /** The label of the window this page is shown in ("main", "mapper", ...). */
  readonly label: string;
  /** Sends one command; resolves with its JSON answer, rejects with the host's error text. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /**
   * Registers a handler for a host event, here and with the host (which sends a window only the
   * events its page listens to); returns its id for `listening` and `unlisten`.
   */
  listen(event: string, handler: (event: HostEvent<unknown>) => void): number;
  /** Settles once the host has taken the listener; rejects with the host's text if it refused. */
  listening(id: number): Promise<void>;
  unlisten(id: number): void;
  /** Registers a channel's message handler; returns the id the host sends to. */
  openChannel(handler: (message: unknown) => void): number;
  closeChannel(id: number): void;
}

export function hostBridge(): HostBridge | undefined {
  return (globalThis as { __wrenlowHost?: HostBridge }).__wrenlowHost;
}

export const HOST_UNAVAILABLE = 'Wrenlow desktop host is not available.';
