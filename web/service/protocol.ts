/** Whether this client may use what a service of the given protocol delivers. */
import { SERVICE_PROTOCOL_VERSION } from './serviceConfig';
import type { ProtocolInfo } from './serviceTypes';

/**
 * True when the service speaks at least this client's protocol and still serves it. Both values
 * must be numbers: a null or a numeric text is not taken for a version.
 */
export function isProtocolSupported(protocol: Partial<ProtocolInfo> | null | undefined): boolean {
  if (typeof protocol !== 'object' || protocol === null) return false;
  const { version, minSupported } = protocol as { version?: unknown; minSupported?: unknown };
  if (typeof version !== 'number' || typeof minSupported !== 'number') return false;
  return version >= SERVICE_PROTOCOL_VERSION && minSupported <= SERVICE_PROTOCOL_VERSION;
}
