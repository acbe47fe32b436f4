/** Opening the service's pages and other links in the system browser. */
import { invokeCommand } from '../shell/hostCommands';
import { SERVICE_BASE_URL } from './serviceConfig';

/** Fails with the host's own text, for example when the link is not http or https. */
export async function openExternalUrl(url: string): Promise<void> {
  await invokeCommand('open_external_url', { url });
}

export function openAccountPage(path = '/account'): Promise<void> {
  return openExternalUrl(`${SERVICE_BASE_URL}${path}`);
}
