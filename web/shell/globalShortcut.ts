// System-wide keyboard shortcuts through the host: they reach the page whichever application
// has the keyboard focus. Accelerators are written like "CommandOrControl+Shift+F"
// (CommandOrControl is Control on this desktop); docs/shell-commands.md lists the keys.
//
// The handler is told every press and every release; a key held down gives one press.
import { Channel } from './channel';
import { invoke } from './invoke';

export type ShortcutState = 'Pressed' | 'Released';

export interface ShortcutEvent {
  /** The accelerator as it was registered. */
  shortcut: string;
  /** The registration's number, new for each registration. */
  id: number;
  state: ShortcutState;
}

export type ShortcutHandler = (event: ShortcutEvent) => void;

// The channel that serves each registered shortcut, so that it is closed once none uses it.
const channels = new Map<string, Channel<ShortcutEvent>>();

function release(shortcut: string): void {
  const channel = channels.get(shortcut);
  if (!channel) return;
  channels.delete(shortcut);
  if (![...channels.values()].includes(channel)) channel.close();
}

function asList(shortcuts: string | readonly string[]): string[] {
  return typeof shortcuts === 'string' ? [shortcuts] : [...shortcuts];
}

/**
 * Takes the shortcuts for this page, all or none. Rejects with the host's text, for example when
 * another application holds one of them. Registering a shortcut again moves it to the new handler.
 */
export async function register(shortcuts: string | readonly string[], handler: ShortcutHandler): Promise<void> {
  const list = asList(shortcuts);
  const channel = new Channel<ShortcutEvent>(handler);
  try {
    await invoke<null>('plugin:global-shortcut|register', { shortcuts: list, handler: channel });
  } catch (reason) {
    channel.close();
    throw reason;
  }
  for (const shortcut of list) {
    release(shortcut);
    channels.set(shortcut, channel);
  }
}

/** Gives the shortcuts back; one that is not registered is skipped. */
export async function unregister(shortcuts: string | readonly string[]): Promise<void> {
  const list = asList(shortcuts);
  await invoke<null>('plugin:global-shortcut|unregister', { shortcuts: list });
  for (const shortcut of list) release(shortcut);
}
