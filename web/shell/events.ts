// Named events between the host and the pages of its windows ("wrenlow://toggle", ...).
import { hostBridge, type HostEvent } from './bridge';
import { invoke } from './invoke';

export type { HostEvent } from './bridge';
export type UnlistenFn = () => void;

/**
 * Calls `handler` for every event named `event` that reaches this window, until the returned
 * function is called. Without a host (a plain browser) nothing ever arrives.
 */
export function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): UnlistenFn {
  const host = hostBridge();
  if (!host) return () => {};
  const id = host.listen(event, handler as (event: HostEvent<unknown>) => void);
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    host.unlisten(id);
  };
}

/** Sends an event through the host to every window of the program, this one included. */
export function emit(event: string, payload: unknown = null): Promise<void> {
  return invoke<null>('plugin:event|emit', { event, payload }).then(() => undefined);
}
