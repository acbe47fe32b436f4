/**
 * A local stand-in of the vendor's web service for tests and development: the controller API,
 * the pairing exchange and its approval page, bearer-token checks, CORS for allowed origins,
 * scriptable answers per endpoint and a log of every request. The account lives in memory, or,
 * with `statePath`, in a file that every change is saved to before it is answered.
 */
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { AccountState } from './accountState';
import type { Answer, ScriptedAnswer } from './answers';
import { readBuildSettings } from './buildSettings';
import { API_METHODS, ENDPOINT_NAMES, matchRoute, type EndpointName } from './endpoints';
import { approvePage, connectPage, placeholderPage, PLACEHOLDER_PAGES } from './pages';
import { loadMessage, loadState, StateSaver } from './stateFile';

export interface DevServiceOptions {
  /** 0 picks a free port; default: the port of the build's development service origin. */
  port?: number;
  host?: string;
  /** Origins whose pages may call the API; default: the build's development server origin. */
  allowedOrigins?: string[];
  tokenPrefix?: string;
  /** The file the account is kept in; without one it lives in memory only. */
  statePath?: string;
}

export interface RequestLogEntry {
  at: string;
  method: string;
  path: string;
  query: string;
  origin: string | undefined;
  endpoint: EndpointName | undefined;
  /** For a CORS preflight, the method the page asked about. */
  preflightMethod: string | undefined;
  /** Whether a bearer token was sent, and whether it named a paired device. */
  bearer: boolean;
  authorized: boolean;
  /** The parsed JSON body, with one-time secrets masked. */
  body: unknown;
  status: number;
  scripted: boolean;
}

export interface DevService {
  readonly url: string;
  readonly state: AccountState;
  readonly log: RequestLogEntry[];
  readonly allowedOrigins: Set<string>;
  /** With a state file: what loading it found (loaded, none yet, or set aside), for the log. */
  readonly stateNotice: string | undefined;
  /** Puts a canned answer in front of an endpoint, before its token check. */
  script(endpoint: EndpointName, answer: ScriptedAnswer): void;
  clearScripts(): void;
  approvePairing(pairingId: string): boolean;
  issueToken(installationId?: string): string;
  /** Back to the seeded account; the log and the scripts are emptied too. */
  reset(): void;
  close(): Promise<void>;
}

export const SERVICE_IDENTITY = 'wrenlow-dev-service';
const MAX_BODY_BYTES = 1024 * 1024;
const SECRET_BODY_KEYS = new Set(['verifier', 'token']);

class BodyTooLarge extends Error {}

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new BodyTooLarge());
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    request.on('error', reject);
  });
}

function maskSecrets(body: unknown): unknown {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return body;
  return Object.fromEntries(
    Object.entries(body).map(([key, value]) => [key, SECRET_BODY_KEYS.has(key) ? '[masked]' : value]),
  );
}

function bearerToken(request: IncomingMessage): string | undefined {
  const header = request.headers.authorization;
  const match = typeof header === 'string' ? /^Bearer (.+)$/.exec(header) : null;
  return match?.[1];
}

function sendAnswer(response: ServerResponse, answer: Answer): void {
  for (const [name, value] of Object.entries(answer.headers ?? {})) response.setHeader(name, value);
  if (answer.text !== undefined) {
    if (!response.hasHeader('content-type')) response.setHeader('content-type', 'text/plain; charset=utf-8');
    response.writeHead(answer.status).end(answer.text);
  } else if (answer.json !== undefined && answer.status !== 204) {
    response.setHeader('content-type', 'application/json');
    response.writeHead(answer.status).end(JSON.stringify(answer.json));
  } else {
    response.writeHead(answer.status).end();
  }
}

function sendPage(response: ServerResponse, status: number, html: string): void {
  response.setHeader('content-type', 'text/html; charset=utf-8');
  response.writeHead(status).end(html);
}

function isEndpointName(value: unknown): value is EndpointName {
  return (ENDPOINT_NAMES as readonly unknown[]).includes(value);
}

export async function startDevService(options: DevServiceOptions = {}): Promise<DevService> {
  const settings = readBuildSettings();
  const defaultOrigin = new URL(settings.developmentServiceOrigin);
  const host = options.host ?? defaultOrigin.hostname;
  const port = options.port ?? Number(defaultOrigin.port);
  const tokenPrefix = options.tokenPrefix ?? settings.controllerTokenPrefix;
  const allowedOrigins = new Set(
    options.allowedOrigins ?? (settings.developmentServerOrigin ? [settings.developmentServerOrigin] : []),
  );

  const loaded = options.statePath === undefined ? undefined : loadState(options.statePath, tokenPrefix);
  let state = loaded?.state ?? new AccountState(tokenPrefix);
  const saver = options.statePath === undefined ? undefined : new StateSaver(options.statePath);
  saver?.markSaved(state);
  const log: RequestLogEntry[] = [];
  const scripts = new Map<EndpointName, ScriptedAnswer[]>();

  function takeScripted(endpoint: EndpointName): ScriptedAnswer | undefined {
    const queue = scripts.get(endpoint);
    const next = queue?.[0];
    if (!queue || !next) return undefined;
    if (!next.persist) {
      next.times = (next.times ?? 1) - 1;
      if (next.times <= 0) queue.shift();
    }
    return next;
  }

  const service: DevService = {
    url: '',
    get state() {
      return state;
    },
    log,
    allowedOrigins,
    stateNotice: options.statePath !== undefined && loaded ? loadMessage(options.statePath, loaded.outcome) : undefined,
    script(endpoint, answer) {
      if (!isEndpointName(endpoint)) throw new Error(`Unknown endpoint ${String(endpoint)}`);
      const queue = scripts.get(endpoint) ?? [];
      queue.push({ ...answer });
      scripts.set(endpoint, queue);
    },
    clearScripts: () => scripts.clear(),
    approvePairing: (pairingId) => state.approvePairing(pairingId),
    issueToken: (installationId) => state.issueToken(installationId),
    reset() {
      state = new AccountState(tokenPrefix);
      log.length = 0;
      scripts.clear();
    },
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.close((error) => (error ? reject(error) : resolve()));
        server.closeAllConnections();
      }),
  };

  /**
   * Every answer goes out only after the account's changes are on disk, so what a client was told
   * has happened survives a crash. A failed save is answered as a failure, not as the answer.
   */
  function saveBeforeAnswer(response: ServerResponse): boolean {
    if (!saver) return true;
    try {
      saver.save(state);
      return true;
    } catch (error) {
      const detail = error instanceof Error ? error.message : String(error);
      console.error(`dev-service: could not save the account: ${detail}`);
      sendAnswer(response, { status: 500, json: { error: `The stand-in could not save its state: ${detail}` } });
      return false;
    }
  }
  const send = (response: ServerResponse, answer: Answer): void => {
    if (saveBeforeAnswer(response)) sendAnswer(response, answer);
  };
  const sendHtml = (response: ServerResponse, status: number, html: string): void => {
    if (saveBeforeAnswer(response)) sendPage(response, status, html);
  };

  /** The small control API for developers driving the stand-in from a shell (curl). */
  async function control(path: string, method: string, bodyText: string): Promise<Answer> {
    const body = bodyText === '' ? {} : (JSON.parse(bodyText) as Record<string, unknown>);
    const route = `${method} ${path}`;
    switch (route) {
      case 'GET /__control/identity':
        // How scripts/run.sh tells a running stand-in it may reuse from anything else on the port.
        return {
          status: 200,
          json: { service: SERVICE_IDENTITY, allowedOrigins: [...allowedOrigins], statePath: options.statePath ?? null },
        };
      case 'GET /__control/requests':
        return { status: 200, json: log };
      case 'DELETE /__control/requests':
        log.length = 0;
        return { status: 204 };
      case 'POST /__control/script': {
        const { endpoint, ...answer } = body;
        if (!isEndpointName(endpoint)) return { status: 400, json: { error: `endpoint must be one of ${ENDPOINT_NAMES.join(', ')}` } };
        if (typeof answer.status !== 'number') return { status: 400, json: { error: 'status must be a number' } };
        service.script(endpoint, answer as unknown as ScriptedAnswer);
        return { status: 204 };
      }
      case 'DELETE /__control/script':
        service.clearScripts();
        return { status: 204 };
      case 'POST /__control/reset':
        service.reset();
        return { status: 204 };
      case 'POST /__control/approve':
        // A pairing id of another kind matches no pairing.
        // eslint-disable-next-line @typescript-eslint/no-base-to-string
        return service.approvePairing(String(body.pairingId ?? ''))
          ? { status: 204 }
          : { status: 404, json: { error: 'No such pairing.' } };
      case 'POST /__control/token':
        return {
          status: 200,
          json: { token: service.issueToken(typeof body.installationId === 'string' ? body.installationId : undefined) },
        };
      case 'GET /__control/state':
        return {
          status: 200,
          json: { controlSets: state.controlSets, calibrations: state.calibrations, usage: state.usage, devices: [...state.devices.values()] },
        };
      default:
        return { status: 404, json: { error: 'Unknown control request.' } };
    }
  }

  async function handle(request: IncomingMessage, response: ServerResponse, entry: RequestLogEntry): Promise<void> {
    const url = new URL(request.url ?? '/', 'http://stand-in');
    const method = request.method ?? 'GET';
    const origin = entry.origin;

    if (origin !== undefined) {
      if (!allowedOrigins.has(origin)) {
        send(response, { status: 403, json: { error: 'Origin not allowed.' } });
        return;
      }
      response.setHeader('access-control-allow-origin', origin);
      response.setHeader('vary', 'Origin');
      // The pairing poll reads Retry-After on a 429; without this the page could not see it.
      response.setHeader('access-control-expose-headers', 'Retry-After');
    }

    if (method === 'OPTIONS') {
      response.setHeader('access-control-allow-methods', API_METHODS.join(', '));
      response.setHeader('access-control-allow-headers', 'authorization, content-type');
      // No preflight caching: every request of a page then shows up in the log.
      response.setHeader('access-control-max-age', '0');
      send(response, { status: 204 });
      return;
    }

    let bodyText: string;
    try {
      bodyText = await readBody(request);
    } catch (error) {
      if (error instanceof BodyTooLarge) send(response, { status: 413, json: { error: 'The request body is too large.' } });
      throw error;
    }

    if (url.pathname.startsWith('/__control/')) {
      // Only tools outside a browser may steer the stand-in: a page always sends an Origin.
      if (origin !== undefined) return send(response, { status: 403, json: { error: 'Control requests are not for pages.' } });
      try {
        return send(response, await control(url.pathname, method, bodyText));
      } catch {
        return send(response, { status: 400, json: { error: 'The control request is not valid JSON.' } });
      }
    }

    if (url.pathname === '/extension/connect' && method === 'GET') {
      const result = connectPage(state, url.searchParams);
      return sendHtml(response, result.status, result.html);
    }
    if (url.pathname === '/extension/connect/approve' && method === 'POST') {
      const result = approvePage(state, bodyText);
      return sendHtml(response, result.status, result.html);
    }
    if (PLACEHOLDER_PAGES.has(url.pathname) && method === 'GET') {
      const result = placeholderPage(url.pathname, url.searchParams);
      return sendHtml(response, result.status, result.html);
    }

    const match = matchRoute(method, url.pathname);
    if (match.kind === 'none') return send(response, { status: 404, json: { error: 'Not found.' } });
    if (match.kind === 'wrongMethod') {
      return send(response, { status: 405, headers: { allow: match.allowed.join(', ') }, json: { error: 'Method not allowed.' } });
    }
    const { route } = match;
    entry.endpoint = route.name;

    let body: unknown;
    if (bodyText.trim() !== '') {
      try {
        body = JSON.parse(bodyText);
      } catch {
        body = undefined;
      }
      entry.body = maskSecrets(body ?? bodyText);
    }

    const token = bearerToken(request);
    const device = token === undefined ? undefined : state.deviceForToken(token);
    entry.bearer = token !== undefined;
    entry.authorized = device !== undefined;

    const scripted = takeScripted(route.name);
    if (scripted) {
      entry.scripted = true;
      if (scripted.hang) return; // a service that never answers
      return send(response, scripted);
    }
    if (route.bearer && !device) return send(response, { status: 401, json: { error: 'Controller credential is not valid.' } });
    if (bodyText.trim() !== '' && body === undefined) {
      return send(response, { status: 400, json: { error: 'The request body is not valid JSON.' } });
    }

    let param: string | undefined;
    if (match.rawParam !== undefined) {
      try {
        param = decodeURIComponent(match.rawParam);
      } catch {
        return send(response, { status: 400, json: { error: 'The address is not valid.' } });
      }
    }
    send(response, route.handle(state, { param, query: url.searchParams, body }, device));
  }

  const server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://stand-in');
    const origin = typeof request.headers.origin === 'string' ? request.headers.origin : undefined;
    const entry: RequestLogEntry = {
      at: new Date().toISOString(),
      method: request.method ?? 'GET',
      path: url.pathname,
      query: url.search,
      origin,
      endpoint: undefined,
      preflightMethod: typeof request.headers['access-control-request-method'] === 'string' ? request.headers['access-control-request-method'] : undefined,
      bearer: false,
      authorized: false,
      body: undefined,
      status: 0,
      scripted: false,
    };
    log.push(entry);
    response.on('finish', () => (entry.status = response.statusCode));
    handle(request, response, entry).catch(() => {
      if (!response.headersSent) send(response, { status: 500, json: { error: 'Stand-in failure.' } });
      else response.end();
    });
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve());
  });
  const address = server.address() as AddressInfo;
  const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  (service as { url: string }).url = `http://${shownHost}:${address.port}`;
  return service;
}
