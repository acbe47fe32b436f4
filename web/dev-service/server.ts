/**
 * A local stand-in of the vendor's web service for tests and development: the controller API,
 * the pairing exchange and its approval page, bearer-token checks, CORS for allowed origins,
 * scriptable answers per endpoint and a log of every request. The account lives in memory, or,
 * with `statePath`, in a file that every change is saved to before it is answered.
 */
import { createHash, timingSafeEqual } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { AccountState } from './accountState';
import type { Answer, ScriptedAnswer } from './answers';
import { readBuildSettings } from './buildSettings';
import { API_METHODS, ENDPOINT_NAMES, matchRoute, type EndpointName } from './endpoints';
import { ApprovalTokens } from './approvalTokens';
import { answerBrowserPage, isBrowserPage } from './browserPages';
import { FormTokens } from './formGuard';
import { approvePage, connectPage, placeholderPage, PLACEHOLDER_PAGES } from './pages';
import { loadOrCreateOwnerKey, OWNER_PROOF_PATH, ownerProofAnswer } from './ownerProof';
import { pairingRequestOf, type PairingRequest } from './pairingRequest';
import { MAX_BODY_BYTES, parseJsonBody, readBody } from './requestBody';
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
  /** The user's private key file (made if missing) that `GET /owner-proof` proves knowledge of. */
  ownerKeyPath?: string;
  /**
   * The steering API (`/__control/*`) exists only with a secret, which every control request
   * carries as `Authorization: Bearer {secret}`. Tests start the service with one.
   */
  controlSecret?: string;
}

export interface RequestLogEntry {
  /** Counts every request since the start, so a reader can tell what came after what it saw. */
  seq: number;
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
  /** The latest requests (at most MAX_LOG_ENTRIES), oldest first. */
  readonly log: RequestLogEntry[];
  readonly allowedOrigins: Set<string>;
  /** Whether the steering API is there (the service was given a control secret). */
  readonly controlApi: boolean;
  /** With a state file: what loading it found (loaded, none yet, or set aside), for the log. */
  readonly stateNotice: string | undefined;
  /** Puts a canned answer in front of an endpoint, before its token check. */
  script(endpoint: EndpointName, answer: ScriptedAnswer): void;
  clearScripts(): void;
  /** Approves a pairing as the user does on its approval page (defaults as a link's). */
  approvePairing(pairing: Partial<PairingRequest> & { pairingId: string; challenge: string }): void;
  issueToken(installationId?: string): string;
  /** Back to the seeded account; the log and the scripts are emptied too. */
  reset(): void;
  close(): Promise<void>;
}

export const SERVICE_IDENTITY = 'wrenlow-dev-service';
/** The shortest steering secret accepted: anything shorter could be guessed. */
export const MIN_CONTROL_SECRET_LENGTH = 32;
const SECRET_BODY_KEYS = new Set(['verifier', 'token']);
const PAGE_PATHS = new Set(['/extension/connect', '/extension/connect/approve']);
/** The request log keeps the latest entries only, and of each body at most this much. */
export const MAX_LOG_ENTRIES = 1000;
const MAX_LOGGED_BODY_CHARACTERS = 16 * 1024;

function maskSecrets(body: unknown): unknown {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return body;
  return Object.fromEntries(
    Object.entries(body).map(([key, value]) => [key, SECRET_BODY_KEYS.has(key) ? '[masked]' : value]),
  );
}

/** A body as the log keeps it: secrets masked, a large one by its size only. */
function loggedBody(body: unknown, text: string): unknown {
  if (text.length > MAX_LOGGED_BODY_CHARACTERS) return { omitted: `${text.length} characters` };
  return maskSecrets(body ?? text);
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

/**
 * The pages load nothing but the service's own style sheets, post forms only to the service and
 * are never shown inside another page's frame.
 */
export const PAGE_SECURITY_POLICY =
  "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

function sendPage(response: ServerResponse, status: number, html: string): void {
  response.setHeader('content-type', 'text/html; charset=utf-8');
  response.setHeader('content-security-policy', PAGE_SECURITY_POLICY);
  response.setHeader('x-frame-options', 'DENY');
  response.setHeader('x-content-type-options', 'nosniff');
  // Not no-referrer: with it a browser sends "Origin: null" on the approval form's post.
  response.setHeader('referrer-policy', 'same-origin');
  response.setHeader('cache-control', 'no-store');
  response.writeHead(status).end(html);
}

/** The addresses the service is reached at: loopback by number or name, and the host it was given. */
export function ownHostsOf(host: string, port: number): Set<string> {
  const names = ['127.0.0.1', 'localhost', '[::1]'];
  const given = host.includes(':') && !host.startsWith('[') ? `[${host}]` : host;
  if (given !== '' && !names.includes(given.toLowerCase())) names.push(given.toLowerCase());
  const hosts = names.map((name) => `${name}:${port}`);
  // A browser leaves the port out of Host when it is the scheme's own.
  return new Set(port === 80 ? [...hosts, ...names] : hosts);
}

const digestOf = (text: string) => createHash('sha256').update(text, 'utf8').digest();

/** Whether the request carries the steering secret (compared in constant time). */
function carriesSecret(request: IncomingMessage, secretDigest: Buffer): boolean {
  const given = bearerToken(request);
  return given !== undefined && timingSafeEqual(digestOf(given), secretDigest);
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
  if (options.controlSecret !== undefined && options.controlSecret.length < MIN_CONTROL_SECRET_LENGTH) {
    throw new Error(`the control secret must be at least ${MIN_CONTROL_SECRET_LENGTH} characters long`);
  }
  const controlSecretDigest = options.controlSecret === undefined ? undefined : digestOf(options.controlSecret);
  const allowedOrigins = new Set(
    options.allowedOrigins ?? (settings.developmentServerOrigin ? [settings.developmentServerOrigin] : []),
  );

  const ownerKey = options.ownerKeyPath === undefined ? undefined : loadOrCreateOwnerKey(options.ownerKeyPath);
  const loaded = options.statePath === undefined ? undefined : loadState(options.statePath, tokenPrefix);
  let state = loaded?.state ?? new AccountState(tokenPrefix);
  const saver = options.statePath === undefined ? undefined : new StateSaver(options.statePath);
  saver?.markSaved(state);
  const log: RequestLogEntry[] = [];
  let sequence = 0;
  // The account pages' form tokens; their key lives as long as this service.
  const formTokens = new FormTokens();
  const scripts = new Map<EndpointName, ScriptedAnswer[]>();
  const approvalTokens = new ApprovalTokens();
  /** The Host values the service answers (its own address) and its pages' origins (`http://` + each). */
  let ownHosts = new Set<string>();
  let ownOrigins = new Set<string>();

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
    controlApi: controlSecretDigest !== undefined,
    stateNotice: options.statePath !== undefined && loaded ? loadMessage(options.statePath, loaded.outcome) : undefined,
    script(endpoint, answer) {
      if (!isEndpointName(endpoint)) throw new Error(`Unknown endpoint ${String(endpoint)}`);
      const queue = scripts.get(endpoint) ?? [];
      queue.push({ ...answer });
      scripts.set(endpoint, queue);
    },
    clearScripts: () => scripts.clear(),
    approvePairing(pairing) {
      const parsed = pairingRequestOf(new Map(Object.entries(pairing)));
      if (!parsed.ok) throw new Error(parsed.problem);
      state.approvePairing(parsed.request);
    },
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
      // The change is undone, so memory keeps agreeing with the file and the next request works.
      state = saver.lastSavedState(tokenPrefix);
      const detail = error instanceof Error ? error.message : String(error);
      console.error(`dev-service: could not save the account, the change was undone: ${detail}`);
      sendAnswer(response, {
        status: 500,
        json: { error: `The stand-in could not save its state: ${detail}. The change was not made.` },
      });
      return false;
    }
  }
  const send = (response: ServerResponse, answer: Answer): void => {
    if (saveBeforeAnswer(response)) sendAnswer(response, answer);
  };
  const sendHtml = (response: ServerResponse, status: number, html: string): void => {
    if (saveBeforeAnswer(response)) sendPage(response, status, html);
  };

  /** The steering API for tests driving the stand-in from another process. */
  function control(path: string, method: string, bodyText: string): Answer {
    const parsed = bodyText.trim() === '' ? { ok: true as const, value: {} } : parseJsonBody(bodyText);
    if (!parsed.ok) return { status: 400, json: { error: parsed.error } };
    if (typeof parsed.value !== 'object' || parsed.value === null || Array.isArray(parsed.value)) {
      return { status: 400, json: { error: 'A control request body is a JSON object.' } };
    }
    const body = parsed.value as Record<string, unknown>;
    const route = `${method} ${path}`;
    switch (route) {
      case 'GET /__control/requests':
        return { status: 200, json: log };
      case 'DELETE /__control/requests':
        log.length = 0;
        return { status: 204 };
      case 'POST /__control/script': {
        const { endpoint, ...answer } = body;
        if (!isEndpointName(endpoint))
          return { status: 400, json: { error: `endpoint must be one of ${ENDPOINT_NAMES.join(', ')}` } };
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
        try {
          service.approvePairing(body as Parameters<DevService['approvePairing']>[0]);
          return { status: 204 };
        } catch (error) {
          return { status: 400, json: { error: error instanceof Error ? error.message : String(error) } };
        }
      case 'POST /__control/token':
        return {
          status: 200,
          json: {
            token: service.issueToken(typeof body.installationId === 'string' ? body.installationId : undefined),
          },
        };
      case 'GET /__control/state':
        return {
          status: 200,
          json: {
            controlSets: state.controlSets,
            calibrations: state.calibrations,
            usage: state.usage,
            devices: [...state.devices.values()],
          },
        };
      default:
        return { status: 404, json: { error: 'Unknown control request.' } };
    }
  }

  async function handle(request: IncomingMessage, response: ServerResponse, entry: RequestLogEntry): Promise<void> {
    const url = new URL(request.url ?? '/', 'http://stand-in');
    const method = request.method ?? 'GET';
    const origin = entry.origin;

    // Every answer waits for the whole body, even a refusal: a client still sending when the
    // connection closes would see a reset instead of the answer.
    const read = await readBody(request);
    if (read.kind === 'tooLarge') {
      response.setHeader('connection', 'close');
      return sendAnswer(response, {
        status: 413,
        json: { error: `The request body is larger than ${MAX_BODY_BYTES} bytes.` },
      });
    }
    const bodyText = read.text;

    // A page of a name that resolves to loopback (DNS rebinding) reaches the port with its own
    // name as Host; only requests for the service's own address are answered.
    if (!ownHosts.has((request.headers.host ?? '').toLowerCase())) {
      return send(response, {
        status: 403,
        json: { error: `This service answers requests for ${[...ownHosts].join(', ')} only.` },
      });
    }

    // The account pages are the service's own: their posts carry its own origin, which is not one
    // of the API's allowed origins, and they make their own checks.
    if (isBrowserPage(url.pathname)) {
      const port = (server.address() as AddressInfo).port;
      const page = { method, path: url.pathname, query: url.searchParams, headers: request.headers, body: bodyText };
      return send(response, answerBrowserPage({ state, tokens: formTokens, port }, page));
    }

    const page = PAGE_PATHS.has(url.pathname) || PLACEHOLDER_PAGES.has(url.pathname);
    if (page) {
      // The pages' own forms post from the service's origin; no other page may post to them.
      if (origin !== undefined && !ownOrigins.has(origin)) {
        send(response, { status: 403, json: { error: 'Origin not allowed.' } });
        return;
      }
    } else if (origin !== undefined) {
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

    if (url.pathname === '/__identity' && method === 'GET') {
      // What the service says of itself; launchers rely on GET /owner-proof instead, which no copy can answer.
      return send(response, { status: 200, json: { service: SERVICE_IDENTITY, allowedOrigins: [...allowedOrigins] } });
    }

    if (url.pathname.startsWith('/__control/') && controlSecretDigest !== undefined) {
      // Only tools outside a browser may steer the stand-in: a page always sends an Origin.
      if (origin !== undefined)
        return send(response, { status: 403, json: { error: 'Control requests are not for pages.' } });
      if (!carriesSecret(request, controlSecretDigest)) {
        return send(response, { status: 401, json: { error: 'Control requests need the control secret.' } });
      }
      return send(response, control(url.pathname, method, bodyText));
    }

    if (url.pathname === OWNER_PROOF_PATH && method === 'GET' && ownerKey !== undefined) {
      return send(response, ownerProofAnswer(ownerKey, service.url, allowedOrigins, url.searchParams, origin));
    }
    if (url.pathname === '/extension/connect' && method === 'GET') {
      const result = connectPage(state, url.searchParams, approvalTokens);
      return sendHtml(response, result.status, result.html);
    }
    if (url.pathname === '/extension/connect/approve' && method === 'POST') {
      const result = approvePage(state, bodyText, approvalTokens);
      return sendHtml(response, result.status, result.html);
    }
    if (PLACEHOLDER_PAGES.has(url.pathname) && method === 'GET') {
      const result = placeholderPage(url.pathname, url.searchParams);
      return sendHtml(response, result.status, result.html);
    }

    const match = matchRoute(method, url.pathname);
    if (match.kind === 'none') return send(response, { status: 404, json: { error: 'Not found.' } });
    if (match.kind === 'wrongMethod') {
      return send(response, {
        status: 405,
        headers: { allow: match.allowed.join(', ') },
        json: { error: 'Method not allowed.' },
      });
    }
    const { route } = match;
    entry.endpoint = route.name;

    let body: unknown;
    let bodyProblem: string | undefined;
    if (bodyText.trim() !== '') {
      const parsed = parseJsonBody(bodyText);
      if (parsed.ok) body = parsed.value;
      else bodyProblem = parsed.error;
      entry.body = loggedBody(body, bodyText);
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
    if (route.bearer && !device)
      return send(response, { status: 401, json: { error: 'Controller credential is not valid.' } });
    if (bodyProblem !== undefined) return send(response, { status: 400, json: { error: bodyProblem } });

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
    sequence += 1;
    const entry: RequestLogEntry = {
      seq: sequence,
      at: new Date().toISOString(),
      method: request.method ?? 'GET',
      path: url.pathname,
      query: url.search,
      origin,
      endpoint: undefined,
      preflightMethod:
        typeof request.headers['access-control-request-method'] === 'string'
          ? request.headers['access-control-request-method']
          : undefined,
      bearer: false,
      authorized: false,
      body: undefined,
      status: 0,
      scripted: false,
    };
    log.push(entry);
    if (log.length > MAX_LOG_ENTRIES) log.splice(0, log.length - MAX_LOG_ENTRIES);
    response.on('finish', () => (entry.status = response.statusCode));
    handle(request, response, entry).catch((error: unknown) => {
      // Whatever the failed request changed is undone, as for a failed save.
      if (saver) state = saver.lastSavedState(tokenPrefix);
      console.error(
        `dev-service: ${request.method} ${url.pathname} failed: ${error instanceof Error ? error.message : String(error)}`,
      );
      if (!response.headersSent) sendAnswer(response, { status: 500, json: { error: 'Stand-in failure.' } });
      else response.end();
    });
  });
  // A client that announces a body too large (Expect: 100-continue) is answered before sending it.
  server.on('checkContinue', (request: IncomingMessage, response: ServerResponse) => {
    if (Number(request.headers['content-length'] ?? 0) > MAX_BODY_BYTES) {
      response.setHeader('connection', 'close');
      sendAnswer(response, {
        status: 413,
        json: { error: `The request body is larger than ${MAX_BODY_BYTES} bytes.` },
      });
      return;
    }
    response.writeContinue();
    server.emit('request', request, response);
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve());
  });
  const address = server.address() as AddressInfo;
  const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  (service as { url: string }).url = `http://${shownHost}:${address.port}`;
  ownHosts = ownHostsOf(host, address.port);
  ownOrigins = new Set([...ownHosts].map((name) => `http://${name}`));
  return service;
}
