import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  approvalPageUrl,
  computePairingChallenge,
  createPairing,
  createPairingVerifier,
  PAIRING_TIMEOUT_TEXT,
  retryAfterSeconds,
  type PairingEnvironment,
} from './pairing';
import type { BootstrapData } from './serviceTypes';

const BASE = 'https://service.test';
const TOKEN = 'wrnctl1_abcdefghijkl';
const BOOTSTRAP = { account: { email: 'ada@example.test' } } as unknown as BootstrapData;

type Exchange = (init: RequestInit) => Response | Promise<Response>;

/** A pairing environment over fake timers; the exchange answers come from `answers`, in order. */
function harness(answers: Exchange[] = []) {
  const polls: number[] = [];
  const requests: RequestInit[] = [];
  const opened: string[] = [];
  const stored: string[] = [];
  let openedAt = 0;
  const environment: Partial<PairingEnvironment> = {
    baseUrl: BASE,
    fetch: async (_url, init) => {
      polls.push(Date.now() - openedAt);
      requests.push(init);
      const answer = answers.shift() ?? (() => new Response(null, { status: 404 }));
      return answer(init);
    },
    randomUuid: () => 'b3a0c9a4-1f40-4d47-9d1f-5c2b8f7c6e01',
    getInstallationId: async () => 'install-1',
    desktopPlatform: async () => 'linux',
    openExternalUrl: async (url) => {
      opened.push(url);
      openedAt = Date.now();
    },
    storeToken: async (token) => {
      stored.push(token);
    },
    fetchBootstrap: async () => BOOTSTRAP,
  };
  return {
    environment,
    polls,
    requests,
    opened,
    stored,
    openedAt: () => openedAt,
    pair: () => createPairing(environment),
  };
}

const status =
  (code: number, headers: Record<string, string> = {}): Exchange =>
  () =>
    new Response(null, { status: code, headers });
const json =
  (code: number, body: unknown): Exchange =>
  () =>
    new Response(JSON.stringify(body), { status: code });
const hang: Exchange = (init) =>
  new Promise<Response>((_, reject) =>
    init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
  );

const realTurn = () => new Promise<void>((resolve) => setImmediate(resolve));

/** Runs the attempt to its end on fake time; answers how it ended and when. */
async function settle(
  promise: Promise<BootstrapData>,
): Promise<{ value?: BootstrapData; error?: unknown; at: number }> {
  const outcome: { value?: BootstrapData; error?: unknown; at: number } = { at: -1 };
  const done = promise.then(
    (value) => Object.assign(outcome, { value, at: Date.now() }),
    (error: unknown) => Object.assign(outcome, { error, at: Date.now() }),
  );
  // The digest settles on the real event loop, the waits on fake time: alternate until it ends.
  while (outcome.at < 0) {
    await vi.runAllTimersAsync();
    if (outcome.at < 0) await realTurn();
  }
  await done;
  return outcome;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('verifier and challenge', () => {
  it('follows the S256 method of RFC 7636 (its appendix B vector)', async () => {
    expect(await computePairingChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
  });

  it('makes a fresh 64-character base64url verifier with a 43-character challenge', async () => {
    const first = createPairingVerifier();
    const second = createPairingVerifier();
    expect(first).toMatch(/^[A-Za-z0-9_-]{64}$/);
    expect(second).not.toBe(first);
    expect(await computePairingChallenge(first)).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });
});

describe('approval page', () => {
  const parameters = {
    pairingId: 'p-1',
    challenge: 'c+/=',
    installationId: 'i-1',
    deviceName: 'Computer · Wrenlow',
    appVersion: '1.0.9',
    devicePlatform: 'LINUX',
  };

  it('carries its parameters form-encoded, in order, switchAccount last and only when asked', () => {
    expect(approvalPageUrl(BASE, { ...parameters, switchAccount: false })).toBe(
      'https://service.test/extension/connect?pairingId=p-1&challenge=c%2B%2F%3D&installationId=i-1' +
        '&deviceName=Computer+%C2%B7+Wrenlow&appVersion=1.0.9&clientType=DESKTOP_APP&devicePlatform=LINUX',
    );
    expect(approvalPageUrl(BASE, { ...parameters, switchAccount: true })).toMatch(
      /&devicePlatform=LINUX&switchAccount=1$/,
    );
  });

  it.each([
    ['windows', 'WINDOWS'],
    ['macos', 'MACOS'],
    ['linux', 'LINUX'],
    [new Error('desktop_platform failed'), 'LINUX'],
  ])(
    'names the platform %s as %s, and sends the challenge of the verifier it polls with',
    async (platform, expected) => {
      const h = harness([json(200, { token: TOKEN })]);
      h.environment.desktopPlatform = async () => {
        if (platform instanceof Error) throw 'Command desktop_platform not found';
        return platform;
      };
      await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
      const page = new URL(h.opened[0]);
      expect(page.searchParams.get('devicePlatform')).toBe(expected);
      expect(page.searchParams.get('installationId')).toBe('install-1');
      const body = JSON.parse(h.requests[0].body as string) as { pairingId: string; verifier: string };
      expect(body.pairingId).toBe(page.searchParams.get('pairingId'));
      expect(await computePairingChallenge(body.verifier)).toBe(page.searchParams.get('challenge'));
    },
  );
});

describe('pairDevice polling', () => {
  it('polls 2 s apart, stores the token and answers the first bootstrap', async () => {
    const h = harness([status(404), status(404), status(404), json(200, { token: TOKEN })]);
    const outcome = await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(outcome.value).toBe(BOOTSTRAP);
    expect(h.polls).toEqual([2000, 4000, 6000, 8000]);
    expect(h.stored).toEqual([TOKEN]);
    const request = h.requests[0];
    expect(request.method).toBe('POST');
    expect(request.cache).toBe('no-store');
    expect(new Headers(request.headers).get('content-type')).toBe('application/json');
    expect(new Headers(request.headers).has('authorization')).toBe(false);
  });

  it('slows to 3 s from 20 s on and to 5 s from 60 s on, and times out at 180 s sharp', async () => {
    const h = harness();
    const outcome = await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(messageOf(outcome.error)).toBe(PAIRING_TIMEOUT_TEXT);
    expect(h.polls.slice(8, 12)).toEqual([18000, 20000, 23000, 26000]);
    expect(h.polls).toContain(59000);
    expect(h.polls[h.polls.indexOf(59000) + 1]).toBe(62000);
    expect(h.polls[h.polls.indexOf(62000) + 1]).toBe(67000);
    expect(h.polls.at(-1)).toBe(177000);
    expect(outcome.at - h.openedAt()).toBe(180000);
    expect(h.stored).toEqual([]);
  });

  it.each([
    ['20', 15],
    ['0', 3],
    ['abc', 3],
    [null, 3],
    ['0.5', 1],
    ['-5', 1],
    ['7', 7],
  ])('waits after a 429 with Retry-After %s for %i s before the next cycle', async (header, seconds) => {
    expect(retryAfterSeconds(header)).toBe(seconds);
    const h = harness([status(429, header === null ? {} : { 'retry-after': header }), json(200, { token: TOKEN })]);
    await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(h.polls).toEqual([2000, 2000 + seconds * 1000 + 2000]);
  });

  it('ends a request that never answers with the time-out text by 180 s', async () => {
    const h = harness([status(404), hang]);
    const outcome = await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(messageOf(outcome.error)).toBe(PAIRING_TIMEOUT_TEXT);
    expect(outcome.at - h.openedAt()).toBe(180000);
    expect(h.requests[1].signal?.aborted).toBe(true);
  });

  it('stops a retired attempt at once: no more polls and its late approval stores nothing', async () => {
    let approve: (response: Response) => void = () => {};
    const h = harness([status(404), () => new Promise<Response>((resolve) => (approve = resolve))]);
    const retire = new AbortController();
    const attempt = h
      .pair()('Computer · Wrenlow', '1.0.9', { signal: retire.signal })
      .catch((error: unknown) => error);
    while (h.opened.length === 0) await realTurn();
    await vi.advanceTimersByTimeAsync(4500);
    expect(h.polls).toEqual([2000, 4000]);
    retire.abort();
    approve(new Response(JSON.stringify({ token: TOKEN }), { status: 200 }));
    expect(((await attempt) as DOMException).name).toBe('AbortError');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(h.polls).toHaveLength(2);
    expect(h.stored).toEqual([]);
  });
});

describe('pairDevice failures', () => {
  const cases: Array<[string, (h: ReturnType<typeof harness>) => void, string]> = [
    [
      'network failure',
      (h) => (h.environment.fetch = async () => Promise.reject(new TypeError('Load failed'))),
      'Could not reach the Wrenlow server at https://service.test: Load failed',
    ],
    [
      'installation of another account',
      (h) =>
        (h.environment.fetch = async () =>
          new Response(JSON.stringify({ error: 'INSTALLATION_ACCOUNT_CONFLICT' }), { status: 409 })),
      'This Wrenlow installation belongs to another account. Use Switch account in the desktop app.',
    ],
    [
      'refusal with a text',
      (h) =>
        (h.environment.fetch = async () =>
          new Response(JSON.stringify({ error: 'Pairing expired.' }), { status: 410 })),
      'Pairing expired.',
    ],
    [
      'refusal without a readable body',
      (h) => (h.environment.fetch = async () => new Response('<html>', { status: 500 })),
      'Could not pair Wrenlow (500).',
    ],
    [
      'approval page refused',
      (h) =>
        (h.environment.openExternalUrl = async () => Promise.reject('Wrenlow only opens http/https account links.')),
      'Could not open the Wrenlow approval page in your browser: Wrenlow only opens http/https account links.',
    ],
    [
      'installation id unavailable',
      (h) => (h.environment.getInstallationId = async () => Promise.reject(new Error('disk full'))),
      'Could not prepare this Wrenlow installation: disk full',
    ],
    [
      'no random source',
      (h) =>
        (h.environment.randomBytes = () => {
          throw new Error('no entropy');
        }),
      'Could not prepare secure pairing: no entropy',
    ],
    [
      'token refused by the credential store',
      (h) => (h.environment.storeToken = async () => Promise.reject('Secure credential store unavailable: locked')),
      'Wrenlow paired, but Linux could not save the controller credential securely: Secure credential store unavailable: locked',
    ],
    [
      'first bootstrap refused',
      (h) => (h.environment.fetchBootstrap = async () => Promise.reject(new Error('UPDATE_REQUIRED'))),
      'Wrenlow paired, but the controller could not finish loading: UPDATE_REQUIRED',
    ],
  ];

  it.each(cases)('%s', async (_name, arrange, text) => {
    const h = harness([json(200, { token: TOKEN })]);
    arrange(h);
    const outcome = await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(messageOf(outcome.error)).toBe(text);
  });

  it.each([
    ['windows', 'Windows'],
    ['macos', 'macOS'],
    ['linux', 'Linux'],
  ])('names the running system (%s) when the credential cannot be stored', async (platform, system) => {
    const h = harness([json(200, { token: TOKEN })]);
    h.environment.desktopPlatform = async () => platform;
    h.environment.storeToken = async () => Promise.reject('Secure credential store unavailable: locked');
    const outcome = await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(messageOf(outcome.error)).toBe(
      `Wrenlow paired, but ${system} could not save the controller credential securely: Secure credential store unavailable: locked`,
    );
  });

  it('fails a 200 answer without a token with the credential text and leaves the stored token alone', async () => {
    const h = harness([json(200, { note: 'approved' })]);
    const outcome = await settle(h.pair()('Computer · Wrenlow', '1.0.9'));
    expect(messageOf(outcome.error)).toBe(
      'Wrenlow paired, but Linux could not save the controller credential securely: Invalid Wrenlow controller credential.',
    );
    expect(h.stored).toEqual([]);
  });
});
