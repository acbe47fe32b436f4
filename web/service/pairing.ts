/**
 * Device pairing: the approval page in the system browser gets only a challenge (the SHA-256 of a
 * one-time verifier, RFC 7636's S256), the exchange requests carry the verifier, and the controller
 * token the service hands out goes straight to the credential store. The whole attempt, requests
 * included, ends by the time-out; a retired attempt stops at once and stores nothing.
 */
import { desktopPlatform } from '../shell/hostCommands';
import { errorText } from '../shell/invoke';
import { base64Url } from './base64Url';
import { openExternalUrl } from './links';
import { randomUuid } from './randomUuid';
import { fetchBootstrap } from './serviceClient';
import { SERVICE_BASE_URL } from './serviceConfig';
import type { BootstrapData } from './serviceTypes';
import { ServiceErrorCode } from './serviceTypes';
import { CONTROLLER_TOKEN_KEY, getInstallationId, writeSetting } from './settingsStore';

export const PAIRING_TIMEOUT_MS = 3 * 60_000;
export const PAIRING_POLL_FAST_MS = 2_000;
export const PAIRING_POLL_MEDIUM_MS = 3_000;
export const PAIRING_POLL_SLOW_MS = 5_000;
export const PAIRING_RETRY_AFTER_DEFAULT_S = 3;
const RETRY_AFTER_MIN_S = 1;
const RETRY_AFTER_MAX_S = 15;

export const PAIRING_TIMEOUT_TEXT = 'Pairing timed out. Start again.';
export const ACCOUNT_CONFLICT_TEXT =
  'This Wrenlow installation belongs to another account. Use Switch account in the desktop app.';
/** The credential command's own refusal of a value that is not a valid token. */
const INVALID_CREDENTIAL_TEXT = 'Invalid Wrenlow controller credential.';
const BOOTSTRAP_LATE_TEXT = 'the Wrenlow server did not answer in time';

export interface PairDeviceOptions {
  /** Ask the approval page to sign in to another account. */
  switchAccount?: boolean;
  /** Retires the attempt: it stops polling, stores nothing and fails with an AbortError. */
  signal?: AbortSignal;
}

/** What pairing takes from the page; tests replace it. */
export interface PairingEnvironment {
  baseUrl: string;
  fetch(url: string, init: RequestInit): Promise<Response>;
  randomBytes(length: number): Uint8Array;
  sha256(data: Uint8Array): Promise<ArrayBuffer>;
  randomUuid(): string;
  getInstallationId(): Promise<string>;
  desktopPlatform(): Promise<string>;
  openExternalUrl(url: string): Promise<void>;
  /** Saves a valid token in the OS credential store; rejects with the host's text. */
  storeToken(token: string): Promise<void>;
  fetchBootstrap(): Promise<BootstrapData>;
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

const browserEnvironment: PairingEnvironment = {
  baseUrl: SERVICE_BASE_URL,
  fetch: (url, init) => fetch(url, init),
  randomBytes: (length) => globalThis.crypto.getRandomValues(new Uint8Array(length)),
  sha256: (data) => globalThis.crypto.subtle.digest('SHA-256', data as Uint8Array<ArrayBuffer>),
  randomUuid,
  getInstallationId,
  desktopPlatform: () => desktopPlatform(),
  openExternalUrl,
  storeToken: (token) => writeSetting(CONTROLLER_TOKEN_KEY, token),
  fetchBootstrap,
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
};

/** 64 characters: base64url of 48 random bytes. */
export function createPairingVerifier(
  randomBytes: (length: number) => Uint8Array = browserEnvironment.randomBytes,
): string {
  return base64Url(randomBytes(48));
}

/** 43 characters: base64url of the SHA-256 of the verifier's UTF-8 bytes. */
export async function computePairingChallenge(
  verifier: string,
  sha256: (data: Uint8Array) => Promise<ArrayBuffer> = browserEnvironment.sha256,
): Promise<string> {
  return base64Url(new Uint8Array(await sha256(new TextEncoder().encode(verifier))));
}

/** The wait before a poll, by the time since the browser was opened. */
export function pollDelayMs(elapsedMs: number): number {
  if (elapsedMs < 20_000) return PAIRING_POLL_FAST_MS;
  if (elapsedMs < 60_000) return PAIRING_POLL_MEDIUM_MS;
  return PAIRING_POLL_SLOW_MS;
}

/** Seconds to wait after a 429: the header's number, 3 when missing, zero or not a number, kept in 1..15. */
export function retryAfterSeconds(header: string | null): number {
  const value = header === null || header.trim() === '' ? Number.NaN : Number(header);
  const seconds = Number.isFinite(value) && value !== 0 ? value : PAIRING_RETRY_AFTER_DEFAULT_S;
  return Math.min(RETRY_AFTER_MAX_S, Math.max(RETRY_AFTER_MIN_S, seconds));
}

export function devicePlatformOf(platform: string): string {
  if (platform === 'windows') return 'WINDOWS';
  if (platform === 'macos') return 'MACOS';
  return 'LINUX';
}

/** The running system as the user's texts name it, for the same platform names. */
export function systemNameOf(platform: string): string {
  if (platform === 'windows') return 'Windows';
  if (platform === 'macos') return 'macOS';
  return 'Linux';
}

export interface ApprovalPageParameters {
  pairingId: string;
  challenge: string;
  installationId: string;
  deviceName: string;
  appVersion: string;
  devicePlatform: string;
  switchAccount: boolean;
}

/** The approval page with its parameters form-encoded, in the service's order. */
export function approvalPageUrl(baseUrl: string, parameters: ApprovalPageParameters): string {
  const query = new URLSearchParams({
    pairingId: parameters.pairingId,
    challenge: parameters.challenge,
    installationId: parameters.installationId,
    deviceName: parameters.deviceName,
    appVersion: parameters.appVersion,
    clientType: 'DESKTOP_APP',
    devicePlatform: parameters.devicePlatform,
  });
  if (parameters.switchAccount) query.append('switchAccount', '1');
  return `${baseUrl}/extension/connect?${query.toString()}`;
}

class PairingFailure extends Error {}

function abortError(): DOMException {
  return new DOMException('The pairing attempt was retired.', 'AbortError');
}

async function readJson(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = JSON.parse(await response.text());
    return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  } catch {
    // An unreadable body is read as an empty answer; the caller reports what it lacks.
    return {};
  }
}

/**
 * Runs one step under the attempt's two ends: the caller retiring it (an AbortError) and the
 * deadline (`onDeadline`'s failure). `signal` aborts the step's own work, such as a request.
 */
async function bounded<T>(
  environment: PairingEnvironment,
  retired: AbortSignal | undefined,
  deadline: number,
  onDeadline: () => Error,
  step: (signal: AbortSignal) => Promise<T>,
): Promise<T> {
  if (retired?.aborted) throw abortError();
  const controller = new AbortController();
  let cleanup = (): void => {};
  const ends = new Promise<never>((_, reject) => {
    const timer = environment.setTimeout(
      () => {
        controller.abort();
        reject(onDeadline());
      },
      Math.max(0, deadline - environment.now()),
    );
    const onRetired = (): void => {
      controller.abort();
      reject(abortError());
    };
    retired?.addEventListener('abort', onRetired, { once: true });
    cleanup = () => {
      environment.clearTimeout(timer);
      retired?.removeEventListener('abort', onRetired);
    };
  });
  const running = step(controller.signal);
  // Once an end has won, the step's own late failure (an aborted request) is of no interest.
  running.catch(() => undefined);
  try {
    return await Promise.race([running, ends]);
  } finally {
    cleanup();
  }
}

/** Resolves after `ms` or at the deadline, whichever is first; an AbortError when the attempt is retired. */
function wait(
  environment: PairingEnvironment,
  retired: AbortSignal | undefined,
  ms: number,
  deadline: number,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (retired?.aborted) {
      reject(abortError());
      return;
    }
    const onRetired = (): void => {
      environment.clearTimeout(timer);
      reject(abortError());
    };
    const timer = environment.setTimeout(
      () => {
        retired?.removeEventListener('abort', onRetired);
        resolve();
      },
      Math.max(0, Math.min(ms, deadline - environment.now())),
    );
    retired?.addEventListener('abort', onRetired, { once: true });
  });
}

export function createPairing(overrides: Partial<PairingEnvironment> = {}) {
  const environment: PairingEnvironment = { ...browserEnvironment, ...overrides };

  /** Pairs this installation; answers the first bootstrap of the paired account. */
  return async function pairDevice(
    deviceName: string,
    appVersion: string,
    options: PairDeviceOptions = {},
  ): Promise<BootstrapData> {
    const retired = options.signal;
    const checkRetired = (): void => {
      if (retired?.aborted) throw abortError();
    };
    const failWith = async <T>(prefix: string, step: () => Promise<T> | T): Promise<T> => {
      try {
        return await step();
      } catch (cause) {
        throw new PairingFailure(`${prefix}: ${errorText(cause)}`);
      }
    };

    checkRetired();
    const { verifier, challenge, pairingId } = await failWith('Could not prepare secure pairing', async () => {
      const madeVerifier = createPairingVerifier(environment.randomBytes);
      return {
        verifier: madeVerifier,
        challenge: await computePairingChallenge(madeVerifier, environment.sha256),
        pairingId: environment.randomUuid(),
      };
    });
    const installationId = await failWith('Could not prepare this Wrenlow installation', () =>
      environment.getInstallationId(),
    );
    // Without the platform the device is named "Computer"; pairing works the same.
    const platform = await environment.desktopPlatform().catch(() => 'desktop');
    const devicePlatform = await failWith('Could not identify this computer', () => devicePlatformOf(platform));
    checkRetired();
    const url = approvalPageUrl(environment.baseUrl, {
      pairingId,
      challenge,
      installationId,
      deviceName,
      appVersion,
      devicePlatform,
      switchAccount: options.switchAccount === true,
    });
    await failWith('Could not open the Wrenlow approval page in your browser', () => environment.openExternalUrl(url));

    const startedAt = environment.now();
    const deadline = startedAt + PAIRING_TIMEOUT_MS;
    const timedOut = (): Error => new PairingFailure(PAIRING_TIMEOUT_TEXT);
    const exchangeBody = JSON.stringify({ pairingId, verifier });

    while (environment.now() - startedAt < PAIRING_TIMEOUT_MS) {
      await wait(environment, retired, pollDelayMs(environment.now() - startedAt), deadline);
      if (environment.now() >= deadline) break;

      const answer = await bounded(environment, retired, deadline, timedOut, async (signal) => {
        let response: Response;
        try {
          response = await environment.fetch(`${environment.baseUrl}/api/controller/pairing/exchange`, {
            method: 'POST',
            headers: { 'content-type': 'application/json' },
            body: exchangeBody,
            cache: 'no-store',
            signal,
          });
        } catch (cause) {
          if (signal.aborted) throw cause;
          throw new PairingFailure(`Could not reach the Wrenlow server at ${environment.baseUrl}: ${errorText(cause)}`);
        }
        if (response.status === 404 || response.status === 429) {
          return {
            status: response.status,
            retryAfter: response.headers.get('retry-after'),
            body: {} as Record<string, unknown>,
          };
        }
        return { status: response.status, retryAfter: null, body: await readJson(response) };
      });

      if (answer.status === 404) continue;
      if (answer.status === 429) {
        await wait(environment, retired, retryAfterSeconds(answer.retryAfter) * 1000, deadline);
        continue;
      }
      if (answer.status < 200 || answer.status > 299) {
        const error = typeof answer.body.error === 'string' ? answer.body.error : '';
        if (error === ServiceErrorCode.InstallationAccountConflict) throw new PairingFailure(ACCOUNT_CONFLICT_TEXT);
        throw new PairingFailure(error || `Could not pair Wrenlow (${answer.status}).`);
      }

      checkRetired();
      const token = answer.body.token;
      const unsaved = `Wrenlow paired, but ${systemNameOf(platform)} could not save the controller credential securely`;
      await failWith(unsaved, async () => {
        // A missing token must not reach the settings store, where an empty value deletes the stored one.
        if (typeof token !== 'string' || token === '') throw INVALID_CREDENTIAL_TEXT;
        await environment.storeToken(token);
      });
      const loadFailed = (cause: unknown): Error =>
        new PairingFailure(`Wrenlow paired, but the controller could not finish loading: ${errorText(cause)}`);
      return await bounded(
        environment,
        retired,
        Math.max(deadline, environment.now() + RETRY_AFTER_MAX_S * 1000),
        () => loadFailed(BOOTSTRAP_LATE_TEXT),
        () => environment.fetchBootstrap().catch((cause: unknown) => Promise.reject(loadFailed(cause))),
      );
    }
    throw new PairingFailure(PAIRING_TIMEOUT_TEXT);
  };
}

export const pairDevice = createPairing();
