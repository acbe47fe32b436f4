import { createHash, randomBytes } from 'node:crypto';
import { request as httpRequest, type OutgoingHttpHeaders } from 'node:http';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { readBuildSettings } from './buildSettings';
import { parseArguments } from './main';
import { startDevService, type DevService } from './server';

const APP_ORIGIN = 'http://127.0.0.1:5999';
const CONTROL_SECRET = randomBytes(32).toString('base64url');
let service: DevService;

beforeAll(async () => {
  service = await startDevService({ port: 0, allowedOrigins: [APP_ORIGIN], controlSecret: CONTROL_SECRET });
});
afterAll(() => service.close());
beforeEach(() => service.reset());

/** A request through the steering API, with its secret unless another authorization is given. */
function call(path: string, init: RequestInit & { token?: string } = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  if (init.token) headers.set('authorization', `Bearer ${init.token}`);
  if (path.startsWith('/__control/') && !headers.has('authorization'))
    headers.set('authorization', `Bearer ${CONTROL_SECRET}`);
  if (typeof init.body === 'string' && !headers.has('content-type')) headers.set('content-type', 'application/json');
  return fetch(`${service.url}${path}`, { ...init, headers });
}

const body = (value: unknown) => JSON.stringify(value);
const verifierAndChallenge = () => {
  const verifier = randomBytes(48).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
};

describe('bearer tokens', () => {
  it('carry the build prefix and fit the host credential rules', () => {
    const token = service.issueToken();
    const prefix = readBuildSettings().controllerTokenPrefix;
    expect(token.startsWith(prefix)).toBe(true);
    expect(Buffer.byteLength(token)).toBeGreaterThanOrEqual(8);
    expect(Buffer.byteLength(token)).toBeLessThanOrEqual(256);
  });

  it.each([
    ['no token', undefined],
    ['an unknown token', 'wrnctl1_not-issued'],
  ])('refuses %s with 401 on every bearer endpoint', async (_name, token) => {
    const requests: Array<[string, RequestInit]> = [
      ['/api/controller/bootstrap', {}],
      ['/api/controller/profiles/set_flashcards', { method: 'PUT', body: '{}' }],
      ['/api/controller/calibrations', { method: 'POST', body: '{}' }],
      ['/api/controller/calibrations', { method: 'PATCH', body: '{}' }],
      ['/api/controller/calibrations?id=x', { method: 'DELETE' }],
      ['/api/controller/usage', { method: 'POST', body: '{}' }],
    ];
    for (const [path, init] of requests) {
      expect((await call(path, { ...init, token })).status, path).toBe(401);
    }
  });

  it('a revoked token is refused', async () => {
    const token = service.issueToken();
    expect((await call('/api/controller/bootstrap', { token })).status).toBe(200);
    service.state.revokeToken(token);
    expect((await call('/api/controller/bootstrap', { token })).status).toBe(401);
  });
});

describe('bootstrap', () => {
  it('answers protocol 1 with the account, this device, the Control Sets and every gesture', async () => {
    const token = service.issueToken('install-1');
    const data = await (await call('/api/controller/bootstrap', { token })).json();
    expect(data.protocol).toEqual({ version: 1, minSupported: 1 });
    expect(data.device.id).toBe(service.state.deviceForToken(token)?.id);
    expect(data.profile.id).toBe(data.profiles[0].id);
    expect(data.gestures).toHaveLength(32);
    expect(data.gestures[0]).toEqual({ key: 'eye_left', displayName: 'Eye Left', globallyEnabled: true });
    expect(data.calibrations).toEqual([]);
  });
});

describe('pairing', () => {
  const LINK = {
    installationId: 'install-7',
    deviceName: 'Desk · PC',
    appVersion: '1.0.9',
    clientType: 'DESKTOP_APP',
    devicePlatform: 'LINUX',
  };
  async function openApproval(pairingId: string, challenge: string, extra: Record<string, string> = {}) {
    return call(`/extension/connect?${new URLSearchParams({ pairingId, challenge, ...LINK, ...extra })}`);
  }
  const exchange = (pairingId: string, verifier: string) =>
    call('/api/controller/pairing/exchange', { method: 'POST', body: body({ pairingId, verifier }) });
  /** The hidden fields of the approval page's form, as the browser would post them. */
  const formOf = (html: string) =>
    new URLSearchParams(
      [...html.matchAll(/<input type="hidden" name="(\w+)" value="([^"]*)">/g)].map((m) => [
        m[1],
        m[2].replace(/&#(\d+);/g, (_c, code) => String.fromCharCode(Number(code))),
      ]),
    );
  const postApproval = (form: URLSearchParams, origin: string | undefined = service.url) =>
    call('/extension/connect/approve', {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded', ...(origin ? { origin } : {}) },
      body: form.toString(),
    });

  it('answers 404 until approved, then one token for the matching verifier', async () => {
    const { verifier, challenge } = verifierAndChallenge();
    expect((await exchange('p-1', verifier)).status).toBe(404);
    expect((await openApproval('p-1', challenge)).status).toBe(200);
    expect((await exchange('p-1', verifier)).status).toBe(404);

    service.approvePairing({ pairingId: 'p-1', challenge, ...LINK });
    const answer = await exchange('p-1', verifier);
    expect(answer.status).toBe(200);
    const { token } = await answer.json();
    expect(token.startsWith('wrnctl1_')).toBe(true);

    const data = await (await call('/api/controller/bootstrap', { token })).json();
    expect(data.device.name).toBe('Desk · PC');
    expect((await exchange('p-1', verifier)).status).toBe(404);
  });

  it('refuses a verifier that does not match the challenge, and keeps the pairing', async () => {
    const { verifier, challenge } = verifierAndChallenge();
    service.approvePairing({ pairingId: 'p-2', challenge });
    const wrong = await exchange('p-2', `${verifier}x`);
    expect(wrong.status).toBe(400);
    expect(await wrong.json()).toEqual({ error: 'PAIRING_VERIFIER_MISMATCH' });
    expect((await exchange('p-2', verifier)).status).toBe(200);
  });

  it('recognises the same installation on a second pairing', async () => {
    const ids: string[] = [];
    for (const pairingId of ['p-a', 'p-b']) {
      const { verifier, challenge } = verifierAndChallenge();
      service.approvePairing({ pairingId, challenge, installationId: 'install-7' });
      const { token } = await (await exchange(pairingId, verifier)).json();
      ids.push(service.state.deviceForToken(token)?.id ?? '');
    }
    expect(ids[0]).not.toBe('');
    expect(ids[1]).toBe(ids[0]);
  });

  it('showing the approval page changes nothing in the account', async () => {
    const { challenge } = verifierAndChallenge();
    const before = JSON.stringify(service.state.toStored());
    expect((await openApproval('p-shown', challenge, { deviceName: 'x'.repeat(120) })).status).toBe(200);
    expect(JSON.stringify(service.state.toStored())).toBe(before);
  });

  it.each([
    ['localhost', (url: string) => url.replace('127.0.0.1', 'localhost')],
    ['127.0.0.1', (url: string) => url],
  ])(
    "approves through the page form posted from the service's own origin (%s), and escapes what the link carries",
    async (_name, originOf) => {
      const { verifier, challenge } = verifierAndChallenge();
      const shown = await openApproval('p-3', challenge, { deviceName: '<script>x</script>' });
      const page = await shown.text();
      expect(page).not.toContain('<script>x');
      expect(page).toContain('&#60;script&#62;');
      const approved = await postApproval(formOf(page), originOf(service.url));
      expect(approved.status).toBe(200);
      expect(await approved.text()).toContain('Computer approved');
      const answer = await exchange('p-3', verifier);
      expect(answer.status).toBe(200);
      const data = await (await call('/api/controller/bootstrap', { token: (await answer.json()).token })).json();
      expect(data.device.name).toBe('<script>x</script>');
    },
  );

  it.each<[string, (form: URLSearchParams) => URLSearchParams | [URLSearchParams, string | undefined], number]>([
    ['no approval token', (form) => (form.delete('approvalToken'), form), 403],
    ['the token of another pairing id', (form) => (form.set('pairingId', 'p-other'), form), 403],
    ['the token with another device name', (form) => (form.set('deviceName', 'Evil PC'), form), 403],
    ['a forged token', (form) => (form.set('approvalToken', `${Date.now()}.${'A'.repeat(43)}`), form), 403],
    ["a post from another page's origin", (form) => [form, APP_ORIGIN], 403],
    ['a post from a rebinding name', (form) => [form, service.url.replace('127.0.0.1', 'rebind.test')], 403],
    ['a field too long', (form) => (form.set('deviceName', 'x'.repeat(121)), form), 400],
  ])('refuses an approval with %s, and the pairing stays unapproved', async (_name, change, status) => {
    const { verifier, challenge } = verifierAndChallenge();
    const form = formOf(await (await openApproval('p-5', challenge)).text());
    const changed = change(form);
    const [sent, origin] = Array.isArray(changed) ? changed : [changed, service.url];
    expect((await postApproval(sent, origin)).status).toBe(status);
    expect((await exchange('p-5', verifier)).status).toBe(404);
    expect((await exchange('p-other', verifier)).status).toBe(404);
  });

  it('refuses a framing, scripts and foreign style sheets on its pages', async () => {
    const { challenge } = verifierAndChallenge();
    for (const answer of [
      await openApproval('p-6', challenge),
      await call('/extension/connect'),
      await call('/controls'),
    ]) {
      const policy = answer.headers.get('content-security-policy') ?? '';
      expect(policy).toContain("frame-ancestors 'none'");
      expect(policy).toContain("style-src 'self'");
      expect(policy).toContain("default-src 'none'");
      expect(answer.headers.get('x-frame-options')).toBe('DENY');
    }
  });

  it.each([
    ['no pairing id', { pairingId: '' }],
    ['a short challenge', { challenge: 'abc' }],
    ['a device name of 8,000 characters', { deviceName: 'x'.repeat(8000) }],
    ['a control character in the device name', { deviceName: 'a\u0007b' }],
  ])('refuses an approval link with %s', async (_name, change) => {
    const { challenge } = verifierAndChallenge();
    const query = new URLSearchParams({ pairingId: 'p-4', challenge, ...change });
    expect((await call(`/extension/connect?${query}`)).status).toBe(400);
  });

  it('refuses an exchange without pairing id or verifier', async () => {
    const answer = await call('/api/controller/pairing/exchange', { method: 'POST', body: body({ pairingId: 'p' }) });
    expect(answer.status).toBe(400);
  });

  it('keeps only the latest approved pairings nobody exchanged', async () => {
    const { challenge } = verifierAndChallenge();
    for (let i = 0; i < 40; i += 1) service.approvePairing({ pairingId: `p-${i}`, challenge });
    expect([...service.state.pairings.keys()]).toEqual(Array.from({ length: 16 }, (_x, i) => `p-${i + 24}`));
  });
});

describe('Control Sets', () => {
  it('stores the whole set, unknown keys included, under a percent-encoded id', async () => {
    const token = service.issueToken();
    service.state.controlSets.push({ id: 'team/set one', name: 'Team', bindings: [], layouts: [] });
    const edited = {
      id: 'team/set one',
      name: 'Team',
      bindings: [{ gestureKey: 'smile', enabled: true, actions: [], memo: 'x' }],
      layouts: [],
      colour: 'teal',
    };
    const answer = await call(`/api/controller/profiles/${encodeURIComponent('team/set one')}`, {
      method: 'PUT',
      token,
      body: body(edited),
    });
    expect(answer.status).toBe(200);
    expect(await answer.json()).toEqual({ profile: edited });
    const data = await (await call('/api/controller/bootstrap', { token })).json();
    expect(data.profiles.find((set: { id: string }) => set.id === 'team/set one')).toEqual(edited);
  });

  it.each<[string, string, unknown, number]>([
    ['an unknown id', 'nope', { id: 'nope', name: 'x', bindings: [], layouts: [] }, 404],
    [
      'an id that differs from the address',
      'set_flashcards',
      { id: 'other', name: 'x', bindings: [], layouts: [] },
      400,
    ],
    [
      'bindings that are not a list',
      'set_flashcards',
      { id: 'set_flashcards', name: 'x', bindings: {}, layouts: [] },
      400,
    ],
    ['a body that is not JSON', 'set_flashcards', '{nope', 400],
  ])('refuses %s', async (_name, id, sent, status) => {
    const token = service.issueToken();
    const answer = await call(`/api/controller/profiles/${id}`, {
      method: 'PUT',
      token,
      body: typeof sent === 'string' ? sent : body(sent),
    });
    expect(answer.status).toBe(status);
    expect((await answer.json()).error).toEqual(expect.any(String));
  });
});

describe('account calibrations', () => {
  const upload = {
    cameraKey: 'cam-1',
    cameraLabel: 'Desk Cam',
    facingMode: 'user',
    name: 'Desk Cam calibration',
    calibration: { version: 3, quality: 'GOOD', completedAt: '2026-01-02T03:04:05.000Z', custom: 1 },
  };

  it('are created with the account link, renamed and deleted', async () => {
    const token = service.issueToken();
    const created = await (
      await call('/api/controller/calibrations', { method: 'POST', token, body: body(upload) })
    ).json();
    const saved = created.calibration;
    expect(saved).toMatchObject({
      name: 'Desk Cam calibration',
      cameraKey: 'cam-1',
      quality: 'GOOD',
      completedAt: '2026-01-02T03:04:05.000Z',
      deviceId: service.state.deviceForToken(token)?.id,
    });
    expect(saved.calibration).toMatchObject({
      custom: 1,
      accountProfileId: saved.id,
      accountSyncedAt: expect.any(String),
    });

    const renamed = await call('/api/controller/calibrations', {
      method: 'PATCH',
      token,
      body: body({ id: saved.id, name: 'Main camera' }),
    });
    expect(renamed.status).toBe(200);
    expect(service.state.calibrations[0].name).toBe('Main camera');

    const deleted = await call(`/api/controller/calibrations?id=${encodeURIComponent(saved.id)}`, {
      method: 'DELETE',
      token,
    });
    expect(deleted.status).toBe(204);
    expect(await deleted.text()).toBe('');
    expect(service.state.calibrations).toEqual([]);
  });

  it("an upload naming one of this device's calibrations replaces it", async () => {
    const token = service.issueToken();
    const first = (
      await (await call('/api/controller/calibrations', { method: 'POST', token, body: body(upload) })).json()
    ).calibration;
    await call('/api/controller/calibrations', {
      method: 'POST',
      token,
      body: body({ ...upload, profileId: first.id, name: 'Again' }),
    });
    expect(service.state.calibrations.map((c) => [c.id, c.name])).toEqual([[first.id, 'Again']]);
  });

  it.each<[string, RequestInit, number]>([
    ['an upload without camera key', { method: 'POST', body: body({ ...upload, cameraKey: '' }) }, 400],
    ['an upload without calibration', { method: 'POST', body: body({ ...upload, calibration: 'x' }) }, 400],
    ['a rename to a blank name', { method: 'PATCH', body: body({ id: 'x', name: '  ' }) }, 400],
    ['a rename of an unknown id', { method: 'PATCH', body: body({ id: 'x', name: 'y' }) }, 404],
  ])('refuse %s', async (_name, init, status) => {
    const answer = await call('/api/controller/calibrations', { ...init, token: service.issueToken() });
    expect(answer.status).toBe(status);
  });

  it('refuse to delete an unknown id', async () => {
    expect(
      (await call('/api/controller/calibrations?id=zz', { method: 'DELETE', token: service.issueToken() })).status,
    ).toBe(404);
  });
});

describe('usage', () => {
  it('adds up start and stop reports and refuses anything else', async () => {
    const token = service.issueToken();
    const post = (report: unknown) => call('/api/controller/usage', { method: 'POST', token, body: body(report) });
    expect((await post({ sessions: 1, deviceStarts: 1 })).status).toBe(204);
    expect((await post({ activeSeconds: 42, gestureTriggers: 5 })).status).toBe(204);
    for (const bad of [
      { activeSeconds: 0, gestureTriggers: 1 },
      { activeSeconds: 2, gestureTriggers: -1 },
      { sessions: 2, deviceStarts: 1 },
      {},
    ]) {
      expect((await post(bad)).status, JSON.stringify(bad)).toBe(400);
    }
    expect(service.state.usage).toMatchObject({ sessions: 1, deviceStarts: 1, activeSeconds: 42, gestureTriggers: 5 });
  });
});

describe('scripted answers', () => {
  it('come before the token check, count down, and can carry raw bodies and headers', async () => {
    service.script('bootstrap', { status: 428, json: { error: 'Accept the terms' }, times: 2 });
    service.script('bootstrap', { status: 500, text: '<html>down</html>', headers: { 'content-type': 'text/html' } });
    expect((await call('/api/controller/bootstrap')).status).toBe(428);
    expect((await call('/api/controller/bootstrap')).status).toBe(428);
    const third = await call('/api/controller/bootstrap');
    expect([third.status, await third.text(), third.headers.get('content-type')]).toEqual([
      500,
      '<html>down</html>',
      'text/html',
    ]);
    expect((await call('/api/controller/bootstrap')).status).toBe(401);
  });

  it('persist until cleared', async () => {
    service.script('pairingExchange', { status: 429, headers: { 'Retry-After': '7' }, persist: true });
    for (let i = 0; i < 3; i += 1) {
      const answer = await call('/api/controller/pairing/exchange', { method: 'POST', body: '{}' });
      expect([answer.status, answer.headers.get('retry-after')]).toEqual([429, '7']);
    }
    service.clearScripts();
    expect((await call('/api/controller/pairing/exchange', { method: 'POST', body: '{}' })).status).toBe(400);
  });

  it('can hold a request open unanswered, then answer the next one as usual', async () => {
    service.script('bootstrap', { status: 200, hang: true });
    const held = call('/api/controller/bootstrap', { signal: AbortSignal.timeout(300) });
    await expect(held).rejects.toThrow();
    expect((await call('/api/controller/bootstrap')).status).toBe(401);
    expect(service.log.filter((entry) => entry.endpoint === 'bootstrap').map((entry) => entry.scripted)).toEqual([
      true,
      false,
    ]);
  });

  it('can be set through the control API', async () => {
    const set = await call('/__control/script', {
      method: 'POST',
      body: body({ endpoint: 'usage', status: 503, json: { error: 'busy' } }),
    });
    expect(set.status).toBe(204);
    expect((await call('/api/controller/usage', { method: 'POST', body: '{}' })).status).toBe(503);
    const refused = await call('/__control/script', {
      method: 'POST',
      body: body({ endpoint: 'nothing', status: 200 }),
    });
    expect(refused.status).toBe(400);
  });
});

describe('CORS', () => {
  it('answers preflights of the allowed origin, exposing Retry-After', async () => {
    const answer = await call('/api/controller/profiles/x', {
      method: 'OPTIONS',
      headers: {
        origin: APP_ORIGIN,
        'access-control-request-method': 'PUT',
        'access-control-request-headers': 'authorization,content-type',
      },
    });
    expect(answer.status).toBe(204);
    expect(answer.headers.get('access-control-allow-origin')).toBe(APP_ORIGIN);
    expect(answer.headers.get('access-control-allow-methods')).toContain('PUT');
    expect(answer.headers.get('access-control-allow-headers')).toBe('authorization, content-type');
    expect(answer.headers.get('access-control-expose-headers')).toBe('Retry-After');
    expect(service.log.at(-1)?.preflightMethod).toBe('PUT');
  });

  it('refuses other origins without CORS headers and without acting', async () => {
    const token = service.issueToken();
    const answer = await call('/api/controller/usage', {
      method: 'POST',
      token,
      headers: { origin: 'http://evil.test' },
      body: body({ sessions: 1, deviceStarts: 1 }),
    });
    expect(answer.status).toBe(403);
    expect(answer.headers.get('access-control-allow-origin')).toBeNull();
    expect(service.state.usage.sessions).toBe(0);
  });

  it('keeps the control API away from pages', async () => {
    const answer = await call('/__control/reset', { method: 'POST', headers: { origin: APP_ORIGIN } });
    expect(answer.status).toBe(403);
  });
});

/** A request with headers fetch would not send as given (Host), or none at all. */
function raw(path: string, headers: OutgoingHttpHeaders, options: { setHost?: boolean; method?: string } = {}) {
  const url = new URL(service.url);
  return new Promise<{ status: number; text: string }>((resolve, reject) => {
    const sent = httpRequest(
      {
        host: url.hostname,
        port: url.port,
        path,
        method: options.method ?? 'GET',
        headers,
        setHost: options.setHost ?? true,
      },
      (answer) => {
        const chunks: Buffer[] = [];
        answer.on('data', (chunk: Buffer) => chunks.push(chunk));
        answer.on('end', () =>
          resolve({ status: answer.statusCode ?? 0, text: Buffer.concat(chunks).toString('utf8') }),
        );
      },
    );
    sent.on('error', reject);
    sent.end();
  });
}

describe('the Host a request names', () => {
  const port = () => new URL(service.url).port;
  it.each<[string, () => string]>([
    ['127.0.0.1 with its port', () => `127.0.0.1:${port()}`],
    ['localhost with its port', () => `localhost:${port()}`],
    ['localhost in capitals', () => `LocalHost:${port()}`],
    ['[::1] with its port', () => `[::1]:${port()}`],
  ])("is answered when it is the service's own address: %s", async (_name, host) => {
    const token = service.issueToken();
    expect((await raw('/api/controller/bootstrap', { host: host(), authorization: `Bearer ${token}` })).status).toBe(
      200,
    );
  });

  it.each<[string, () => string]>([
    ['a rebinding name with the port', () => `rebind.test:${port()}`],
    ['an empty host part', () => `:${port()}`],
    ['another port', () => `127.0.0.1:${Number(port()) + 1}`],
    ['no port', () => '127.0.0.1'],
    ['a name that ends like its own', () => `evil.localhost:${port()}`],
  ])('is refused for %s, before anything is read or done', async (_name, host) => {
    const token = service.issueToken();
    for (const path of ['/api/controller/bootstrap', '/__control/state', '/__identity', '/extension/connect']) {
      const answer = await raw(path, {
        host: host(),
        authorization: `Bearer ${path.startsWith('/__control') ? CONTROL_SECRET : token}`,
      });
      expect(answer.status, path).toBe(403);
      expect(answer.text).toContain('This service answers requests for');
    }
    const usage = await raw(
      '/api/controller/usage',
      { host: host(), authorization: `Bearer ${token}` },
      { method: 'POST' },
    );
    expect(usage.status).toBe(403);
  });

  it('is refused when missing', async () => {
    const answer = await raw('/__identity', {}, { setHost: false });
    expect(answer.status).toBeGreaterThanOrEqual(400);
    expect(answer.text).not.toContain('wrenlow-dev-service');
  });
});

describe('the steering API', () => {
  it.each<[string, Record<string, string>, number]>([
    ['no secret', { authorization: 'Basic eDp5' }, 401],
    ['a wrong secret', { authorization: `Bearer ${CONTROL_SECRET.slice(1)}x` }, 401],
    ['a controller token instead', { authorization: 'Bearer wrnctl1_x' }, 401],
    ['the secret from a page', { origin: APP_ORIGIN }, 403],
  ])('refuses a request with %s and does nothing', async (_name, headers, status) => {
    const requests: Array<[string, string, string?]> = [
      ['GET', '/__control/state'],
      ['GET', '/__control/requests'],
      ['POST', '/__control/token', '{}'],
      ['POST', '/__control/reset'],
      ['POST', '/__control/script', body({ endpoint: 'bootstrap', status: 200, json: {} })],
    ];
    const devices = service.state.devices.size;
    for (const [method, path, sent] of requests) {
      const answer = await call(path, { method, headers, body: sent });
      expect(answer.status, path).toBe(status);
      expect(await answer.text()).not.toContain('wrnctl1_');
    }
    expect(service.state.devices.size).toBe(devices);
    expect((await call('/api/controller/bootstrap')).status).toBe(401);
  });

  it('does not exist in a service started without a secret', async () => {
    const plain = await startDevService({ port: 0 });
    try {
      for (const [method, path] of [
        ['GET', '/__control/state'],
        ['POST', '/__control/token'],
        ['GET', '/__control/requests'],
        ['POST', '/__control/reset'],
      ]) {
        const answer = await fetch(`${plain.url}${path}`, {
          method,
          headers: { authorization: `Bearer ${CONTROL_SECRET}` },
        });
        expect(answer.status, path).toBe(404);
      }
      expect(plain.controlApi).toBe(false);
      expect(plain.state.devices.size).toBe(0);
    } finally {
      await plain.close();
    }
  });

  it('refuses a secret too short to be one', async () => {
    await expect(startDevService({ port: 0, controlSecret: 'short' })).rejects.toThrow(/at least 32 characters/);
  });

  it("answers the identity without the state file's place", async () => {
    const answer = await (await call('/__identity')).json();
    expect(answer).toEqual({ service: 'wrenlow-dev-service', allowedOrigins: [APP_ORIGIN] });
  });
});

describe('the request log', () => {
  it('records every request, preflights included, with one-time secrets masked', async () => {
    await call('/api/controller/pairing/exchange', {
      method: 'OPTIONS',
      headers: { origin: APP_ORIGIN, 'access-control-request-method': 'POST' },
    });
    await call('/api/controller/pairing/exchange', {
      method: 'POST',
      headers: { origin: APP_ORIGIN },
      body: body({ pairingId: 'p', verifier: 'secret-verifier' }),
    });
    await call('/api/controller/bootstrap', { token: service.issueToken() });
    expect(service.log.map((e) => [e.method, e.path, e.endpoint, e.status, e.authorized])).toEqual([
      ['OPTIONS', '/api/controller/pairing/exchange', undefined, 204, false],
      ['POST', '/api/controller/pairing/exchange', 'pairingExchange', 404, false],
      ['GET', '/api/controller/bootstrap', 'bootstrap', 200, true],
    ]);
    expect(service.log[1].body).toEqual({ pairingId: 'p', verifier: '[masked]' });
    expect(service.log[1].origin).toBe(APP_ORIGIN);
    expect(JSON.stringify(service.log)).not.toContain('secret-verifier');
  });
});

describe('parseArguments', () => {
  const STATE = '/data/wrenlow-dev-service/state.json';
  const KEY = '/data/wrenlow-dev-service/owner.key';
  it.each<[string[], object]>([
    [[], { statePath: STATE }],
    [['--port', '0'], { port: 0, statePath: STATE }],
    [['--host', '::1', '--port', '3100'], { host: '::1', port: 3100, statePath: STATE }],
    [
      ['--allow-origin', 'http://localhost:5173/'],
      { allowedOrigins: ['http://dev.test', 'http://localhost:5173'], statePath: STATE },
    ],
    [
      ['--allow-origin', 'wrenlow://localhost'],
      { allowedOrigins: ['http://dev.test', 'wrenlow://localhost'], statePath: STATE },
    ],
    [['--state', '/tmp/other.json'], { statePath: '/tmp/other.json' }],
    [['--memory', '--port', '0'], { port: 0 }],
    [['--control-secret-file', '/run/secret'], { statePath: STATE, controlSecret: 'secret of /run/secret' }],
  ])('%j', (args, expected) => {
    expect(parseArguments(args, ['http://dev.test'], STATE, (path) => `secret of ${path}`, KEY)).toEqual({
      ...expected,
      ownerKeyPath: KEY,
    });
  });

  it.each([
    [['--port', '70000']],
    [['--port']],
    [['--verbose', 'x']],
    [['--allow-origin', 'not a url']],
    [['--allow-origin', 'http://host/path']],
    [['--state']],
  ])('refuses %j', (args) => {
    expect(() => parseArguments(args)).toThrow();
  });
});
