/**
 * The bearer-token request to the web service that every account operation goes through. The
 * token is read from the credential store for each request, so a new or deleted token counts
 * from the next request on.
 */
import { SERVICE_BASE_URL } from './serviceConfig';
import { ServiceErrorCode } from './serviceTypes';
import { CONTROLLER_TOKEN_KEY, readSetting, writeSetting } from './settingsStore';

export interface ServiceRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  /** JSON text. */
  body?: string;
}

/**
 * How long one request may take, answer body included. A service that never answers would
 * otherwise hold the window at "Not connected" or a start at its first step for good.
 */
export const SERVICE_REQUEST_TIMEOUT_MS = 15_000;

/** The failure of a request that got no answer in time; it reads as the network failure it is. */
export function serviceTimeoutText(baseUrl: string = SERVICE_BASE_URL): string {
  return `Could not reach the Wrenlow server at ${baseUrl}: no answer within ${SERVICE_REQUEST_TIMEOUT_MS / 1000} seconds.`;
}

export function readControllerToken(): Promise<string | null> {
  return readSetting(CONTROLLER_TOKEN_KEY);
}

export function clearControllerToken(): Promise<void> {
  return writeSetting(CONTROLLER_TOKEN_KEY, null);
}

/** The body as JSON; an empty or unreadable body counts as an empty object, whatever the status. */
async function readJsonBody(response: Response): Promise<unknown> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    // A body that cannot be read is an empty answer; the status already says how it went.
    return {};
  }
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text) as unknown;
  } catch {
    // A body that is not JSON carries no fields; the status already says how it went.
    return {};
  }
}

function serviceErrorText(body: unknown): string | undefined {
  if (typeof body !== 'object' || body === null) return undefined;
  const error = (body as { error?: unknown }).error;
  return typeof error === 'string' && error !== '' ? error : undefined;
}

/**
 * Runs the request and its body read; when the time is up it aborts them and fails with the
 * time-out text, whatever the fetch does with the abort.
 */
async function withinTimeLimit<T>(limit: AbortController, request: () => Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new Error(serviceTimeoutText()));
      limit.abort();
    }, SERVICE_REQUEST_TIMEOUT_MS);
  });
  const running = request();
  // The losing side's rejection (an abort after the time-out) is not a fault of its own.
  running.catch(() => undefined);
  try {
    return await Promise.race([running, timedOut]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Sends one request with the stored controller token and answers the parsed JSON body. Failures:
 * the credential store's own text when the token cannot be read, NOT_CONNECTED without a token
 * (nothing is sent), the fetch error on a network failure, `serviceTimeoutText` when no whole
 * answer came within SERVICE_REQUEST_TIMEOUT_MS, TERMS_ACCEPTANCE_REQUIRED for 428,
 * CONTROLLER_AUTH_EXPIRED for 401 (after the token is deleted), else the service's error text or
 * a text with the status.
 */
export async function serviceRequest<T = unknown>(path: string, options: ServiceRequestOptions = {}): Promise<T> {
  const token = await readControllerToken();
  if (!token) throw new Error(ServiceErrorCode.NotConnected);

  const headers = new Headers(options.headers);
  headers.set('authorization', `Bearer ${token}`);
  if (options.body && !headers.has('content-type')) headers.set('content-type', 'application/json');

  const limit = new AbortController();
  const init: RequestInit = { headers, cache: 'no-store', signal: limit.signal };
  if (options.method !== undefined) init.method = options.method;
  if (options.body !== undefined) init.body = options.body;
  const { response, body } = await withinTimeLimit(limit, async () => {
    const answer = await fetch(`${SERVICE_BASE_URL}${path}`, init);
    return { response: answer, body: await readJsonBody(answer) };
  });

  // 428 and 401 come before the general case, so their bodies' error texts are never shown.
  if (response.status === 428) throw new Error(ServiceErrorCode.TermsAcceptanceRequired);
  if (response.status === 401) {
    // A token left behind is refused the same way next time; the caller shows the connect panel.
    await clearControllerToken().catch(() => undefined);
    throw new Error(ServiceErrorCode.ControllerAuthExpired);
  }
  if (response.status < 200 || response.status > 299) {
    throw new Error(serviceErrorText(body) ?? `Wrenlow request failed (${response.status}).`);
  }
  return body as T;
}
