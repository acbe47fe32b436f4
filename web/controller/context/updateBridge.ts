// The page's two update commands. A failed command rejects with the host's text itself.
import { Channel } from '../../shell/channel';
import { invokeCommand } from '../../shell/hostCommands';
import type { DownloadEvent, UpdateSummary } from './nativeTypes';

/** Asks the host whether a newer version is offered; null when there is none. */
export function checkForUpdate(): Promise<UpdateSummary | null> {
  return invokeCommand('check_for_update');
}

/**
 * Installs the update the last check found. The host reports the download on a channel, whose
 * messages reach onEvent in the order sent; the channel is closed once the command has answered.
 */
export async function installUpdate(onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent);
  try {
    await invokeCommand('install_update', { onEvent: channel });
  } finally {
    channel.close();
  }
}
