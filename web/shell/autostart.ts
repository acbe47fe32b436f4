// Launch at login: the host's entry, under the product name, that starts the program when the
// user logs in. Failures reject with the host's text.
import { invoke } from './invoke';

export function isEnabled(): Promise<boolean> {
  return invoke<boolean>('plugin:autostart|is_enabled');
}

export async function enable(): Promise<void> {
  await invoke<null>('plugin:autostart|enable');
}

export async function disable(): Promise<void> {
  await invoke<null>('plugin:autostart|disable');
}
