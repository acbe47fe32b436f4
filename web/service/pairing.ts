/**
 * Device pairing: the approval page in the system browser gets only a challenge, the exchange
 * requests carry the verifier, and the controller token the service hands out goes straight to the
 * credential store.
 */
import type { BootstrapData } from './serviceTypes';

export interface PairDeviceOptions {
  /** Ask the approval page to sign in to another account. */
  switchAccount?: boolean;
  /** Retires the attempt: it stops polling, stores nothing and fails with an AbortError. */
  signal?: AbortSignal;
}

export async function pairDevice(
  _deviceName: string,
  _appVersion: string,
  _options: PairDeviceOptions = {},
): Promise<BootstrapData> {
  throw new Error('Pairing is not available in this build.');
}
