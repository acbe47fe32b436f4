// Named events between the host and the pages of its windows ("wrenlow://toggle", ...).
// Event names are letters, digits and "-", "/", ":", "_".
//   plugin:event|listen   {event, handler: listener id}   -> the id
//   plugin:event|unlisten {event, eventId}                -> null
//   plugin:event|emit     {event, payload}                -> null (to every window listening)
//   plugin:event|emit_to  {target: label, event, payload} -> null (to that window, if it listens)
import { hostBridge, type HostEvent } from './bridge';
import { invoke } from './invoke';

export type { HostEvent } from './bridge';
export type UnlistenFn = () => void;

/**
 * Calls `handler` for every event named `event` that reaches this window, until the returned
 * function is called. Resolves once the host delivers the event here; rejects with the host's text
 * when it refuses (an invalid name, or a window that may not listen). Without a host (a plain
 * browser) nothing ever arrives.
 */
export async function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const host = hostBridge();
  if (!host) return () => {};
  const id = host.listen(event, handler as (event: HostEvent<unknown>) => void);
  await host.listening(id);
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    host.unlisten(id);
  };
}

/** Sends an event through the host to every window of the program, this one included. */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await invoke<null>('plugin:event|emit', { event, payload });
}

/** Sends an event through the host to the window labelled `target` only. */
export async function emitTo(target: string, event: string, payload: unknown = null): Promise<void> {
  await invoke<null>('plugin:event|emit_to', { target, event, payload });
}
