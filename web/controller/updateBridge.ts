// The page's two update commands. A failed command rejects with the host's text itself.
import { Channel } from '../shell/channel';
import { invoke } from '../shell/invoke';
import type { DownloadEvent, UpdateSummary } from './updateTypes';

/** Asks the host whether a newer version is offered; null when there is none. */
export function checkForUpdate(): Promise<UpdateSummary | null> {
  return invoke<UpdateSummary | null>('check_for_update');
}

/**
 * Installs the update the last check found. The host reports the download on a channel, whose
 * messages reach onEvent in the order sent; the channel is closed once the command has answered.
 */
export async function installUpdate(onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent);
  try {
    await invoke<null>('install_update', { onEvent: channel });
  } finally {
    channel.close();
  }
}
