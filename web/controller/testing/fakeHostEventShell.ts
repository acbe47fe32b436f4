/**
 * The shell's shortcut and event services as the page sees them, in memory: a registration moves
 * a shortcut to its newest handler, listeners hear events from the moment they are added, and a
 * listen settles only when the test lets it (`settleListens`), as the host answers later.
 */
import type { HostEvent, UnlistenFn } from '../../shell/events';
import type { ShortcutHandler, ShortcutState } from '../../shell/globalShortcut';
import type { HostEventShell } from '../window/shortcutsAndEvents';

interface Listener {
  event: string;
  handler: (event: HostEvent<unknown>) => void;
  live: boolean;
}

export class FakeHostEventShell implements HostEventShell {
  readonly log: string[] = [];
  readonly shortcuts = new Map<string, ShortcutHandler>();
  readonly listeners: Listener[] = [];
  readonly refused = new Set<string>();
  holdListens = false;
  private pending: Array<() => void> = [];

  async register(shortcut: string, handler: ShortcutHandler): Promise<void> {
    this.log.push(`register ${shortcut}`);
    if (this.refused.has(shortcut)) throw `The shortcut ${shortcut} is already taken by another application.`;
    this.shortcuts.set(shortcut, handler);
  }

  async unregister(shortcut: string): Promise<void> {
    this.log.push(`unregister ${shortcut}`);
    this.shortcuts.delete(shortcut);
  }

  listen(event: string, handler: (event: HostEvent<unknown>) => void): Promise<UnlistenFn> {
    const listener: Listener = { event, handler, live: true };
    this.listeners.push(listener);
    const unlisten = () => {
      listener.live = false;
    };
    if (!this.holdListens) return Promise.resolve(unlisten);
    return new Promise((resolve) => this.pending.push(() => resolve(unlisten)));
  }

  settleListens(): void {
    for (const settle of this.pending.splice(0)) settle();
  }

  press(shortcut: string, state: ShortcutState = 'Pressed'): void {
    this.shortcuts.get(shortcut)?.({ shortcut, id: 1, state });
  }

  emit(event: string): void {
    for (const listener of this.listeners)
      if (listener.live && listener.event === event) listener.handler({ event, payload: null });
  }

  liveListeners(event?: string): number {
    return this.listeners.filter((l) => l.live && (event === undefined || l.event === event)).length;
  }
}
