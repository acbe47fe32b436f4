import { createHash, randomBytes } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { readBuildSettings } from './buildSettings';
import { parseArguments } from './main';
import { startDevService, type DevService } from './server';

const APP_ORIGIN = 'http://127.0.0.1:5999';
let service: DevService;

beforeAll(async () => {
  service = await startDevService({ port: 0, allowedOrigins: [APP_ORIGIN] });
});
afterAll(() => service.close());
beforeEach(() => service.reset());

function call(path: string, init: RequestInit & { token?: string } = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  if (init.token) headers.set('authorization', `Bearer ${init.token}`);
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
  async function openApproval(pairingId: string, challenge: string, extra: Record<string, string> = {}) {
    const query = new URLSearchParams({ pairingId, challenge, installationId: 'install-7', deviceName: 'Desk · PC', appVersion: '1.0.9', clientType: 'DESKTOP_APP', devicePlatform: 'LINUX', ...extra });
    return call(`/extension/connect?${query}`);
  }
  const exchange = (pairingId: string, verifier: string) =>
    call('/api/controller/pairing/exchange', { method: 'POST', body: body({ pairingId, verifier }) });

  it('answers 404 until approved, then one token for the matching verifier', async () => {
    const { verifier, challenge } = verifierAndChallenge();
    expect((await exchange('p-1', verifier)).status).toBe(404);
    expect((await openApproval('p-1', challenge)).status).toBe(200);
    expect((await exchange('p-1', verifier)).status).toBe(404);

    expect(service.approvePairing('p-1')).toBe(true);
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
    await openApproval('p-2', challenge);
    service.approvePairing('p-2');
    const wrong = await exchange('p-2', `${verifier}x`);
    expect(wrong.status).toBe(400);
    expect(await wrong.json()).toEqual({ error: 'PAIRING_VERIFIER_MISMATCH' });
    expect((await exchange('p-2', verifier)).status).toBe(200);
  });

  it('recognises the same installation on a second pairing', async () => {
    const ids: string[] = [];
    for (const pairingId of ['p-a', 'p-b']) {
      const { verifier, challenge } = verifierAndChallenge();
      await openApproval(pairingId, challenge);
      service.approvePairing(pairingId);
      const { token } = await (await exchange(pairingId, verifier)).json();
      ids.push(service.state.deviceForToken(token)?.id ?? '');
    }
    expect(ids[0]).not.toBe('');
    expect(ids[1]).toBe(ids[0]);
  });

  it('approves through the page form, and escapes what the link carries', async () => {
    const { verifier, challenge } = verifierAndChallenge();
    const page = await (await openApproval('p-3', challenge, { deviceName: '<script>x</script>' })).text();
    expect(page).not.toContain('<script>x');
    expect(page).toContain('&#60;script&#62;');
    const approved = await call('/extension/connect/approve', {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: 'pairingId=p-3',
    });
    expect(approved.status).toBe(200);
    expect((await exchange('p-3', verifier)).status).toBe(200);
  });

  it.each([
    ['no pairing id', { pairingId: '' }],
    ['a short challenge', { challenge: 'abc' }],
  ])('refuses an approval link with %s', async (_name, change) => {
    const { challenge } = verifierAndChallenge();
    const query = new URLSearchParams({ pairingId: 'p-4', challenge, ...change });
    expect((await call(`/extension/connect?${query}`)).status).toBe(400);
  });

  it('refuses an exchange without pairing id or verifier', async () => {
    const answer = await call('/api/controller/pairing/exchange', { method: 'POST', body: body({ pairingId: 'p' }) });
    expect(answer.status).toBe(400);
  });
});

describe('Control Sets', () => {
  it('stores the whole set, unknown keys included, under a percent-encoded id', async () => {
    const token = service.issueToken();
    service.state.controlSets.push({ id: 'team/set one', name: 'Team', bindings: [], layouts: [] });
    const edited = { id: 'team/set one', name: 'Team', bindings: [{ gestureKey: 'smile', enabled: true, actions: [], memo: 'x' }], layouts: [], colour: 'teal' };
    const answer = await call(`/api/controller/profiles/${encodeURIComponent('team/set one')}`, { method: 'PUT', token, body: body(edited) });
    expect(answer.status).toBe(200);
    expect(await answer.json()).toEqual({ profile: edited });
    const data = await (await call('/api/controller/bootstrap', { token })).json();
    expect(data.profiles.find((set: { id: string }) => set.id === 'team/set one')).toEqual(edited);
  });

  it.each<[string, string, unknown, number]>([
    ['an unknown id', 'nope', { id: 'nope', name: 'x', bindings: [], layouts: [] }, 404],
    ['an id that differs from the address', 'set_flashcards', { id: 'other', name: 'x', bindings: [], layouts: [] }, 400],
    ['bindings that are not a list', 'set_flashcards', { id: 'set_flashcards', name: 'x', bindings: {}, layouts: [] }, 400],
    ['a body that is not JSON', 'set_flashcards', '{nope', 400],
  ])('refuses %s', async (_name, id, sent, status) => {
    const token = service.issueToken();
    const answer = await call(`/api/controller/profiles/${id}`, { method: 'PUT', token, body: typeof sent === 'string' ? sent : body(sent) });
    expect(answer.status).toBe(status);
    expect((await answer.json()).error).toEqual(expect.any(String));
  });
});

describe('account calibrations', () => {
  const upload = { cameraKey: 'cam-1', cameraLabel: 'Desk Cam', facingMode: 'user', name: 'Desk Cam calibration', calibration: { version: 3, quality: 'GOOD', completedAt: '2026-01-02T03:04:05.000Z', custom: 1 } };

  it('are created with the account link, renamed and deleted', async () => {
    const token = service.issueToken();
    const created = await (await call('/api/controller/calibrations', { method: 'POST', token, body: body(upload) })).json();
    const saved = created.calibration;
    expect(saved).toMatchObject({ name: 'Desk Cam calibration', cameraKey: 'cam-1', quality: 'GOOD', completedAt: '2026-01-02T03:04:05.000Z', deviceId: service.state.deviceForToken(token)?.id });
    expect(saved.calibration).toMatchObject({ custom: 1, accountProfileId: saved.id, accountSyncedAt: expect.any(String) });

    const renamed = await call('/api/controller/calibrations', { method: 'PATCH', token, body: body({ id: saved.id, name: 'Main camera' }) });
    expect(renamed.status).toBe(200);
    expect(service.state.calibrations[0].name).toBe('Main camera');

    const deleted = await call(`/api/controller/calibrations?id=${encodeURIComponent(saved.id)}`, { method: 'DELETE', token });
    expect(deleted.status).toBe(204);
    expect(await deleted.text()).toBe('');
    expect(service.state.calibrations).toEqual([]);
  });

  it('an upload naming one of this device\'s calibrations replaces it', async () => {
    const token = service.issueToken();
    const first = (await (await call('/api/controller/calibrations', { method: 'POST', token, body: body(upload) })).json()).calibration;
    await call('/api/controller/calibrations', { method: 'POST', token, body: body({ ...upload, profileId: first.id, name: 'Again' }) });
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
    expect((await call('/api/controller/calibrations?id=zz', { method: 'DELETE', token: service.issueToken() })).status).toBe(404);
  });
});

describe('usage', () => {
  it('adds up start and stop reports and refuses anything else', async () => {
    const token = service.issueToken();
    const post = (report: unknown) => call('/api/controller/usage', { method: 'POST', token, body: body(report) });
    expect((await post({ sessions: 1, deviceStarts: 1 })).status).toBe(204);
    expect((await post({ activeSeconds: 42, gestureTriggers: 5 })).status).toBe(204);
    for (const bad of [{ activeSeconds: 0, gestureTriggers: 1 }, { activeSeconds: 2, gestureTriggers: -1 }, { sessions: 2, deviceStarts: 1 }, {}]) {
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
    expect([third.status, await third.text(), third.headers.get('content-type')]).toEqual([500, '<html>down</html>', 'text/html']);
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
    expect(service.log.filter((entry) => entry.endpoint === 'bootstrap').map((entry) => entry.scripted)).toEqual([true, false]);
  });

  it('can be set through the control API', async () => {
    const set = await call('/__control/script', { method: 'POST', body: body({ endpoint: 'usage', status: 503, json: { error: 'busy' } }) });
    expect(set.status).toBe(204);
    expect((await call('/api/controller/usage', { method: 'POST', body: '{}' })).status).toBe(503);
    const refused = await call('/__control/script', { method: 'POST', body: body({ endpoint: 'nothing', status: 200 }) });
    expect(refused.status).toBe(400);
  });
});

describe('CORS', () => {
  it('answers preflights of the allowed origin, exposing Retry-After', async () => {
    const answer = await call('/api/controller/profiles/x', {
      method: 'OPTIONS',
      headers: { origin: APP_ORIGIN, 'access-control-request-method': 'PUT', 'access-control-request-headers': 'authorization,content-type' },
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
    const answer = await call('/api/controller/usage', { method: 'POST', token, headers: { origin: 'http://evil.test' }, body: body({ sessions: 1, deviceStarts: 1 }) });
    expect(answer.status).toBe(403);
    expect(answer.headers.get('access-control-allow-origin')).toBeNull();
    expect(service.state.usage.sessions).toBe(0);
  });

  it('keeps the control API away from pages', async () => {
    const answer = await call('/__control/reset', { method: 'POST', headers: { origin: APP_ORIGIN } });
    expect(answer.status).toBe(403);
  });
});

describe('the request log', () => {
  it('records every request, preflights included, with one-time secrets masked', async () => {
    await call('/api/controller/pairing/exchange', { method: 'OPTIONS', headers: { origin: APP_ORIGIN, 'access-control-request-method': 'POST' } });
    await call('/api/controller/pairing/exchange', { method: 'POST', headers: { origin: APP_ORIGIN }, body: body({ pairingId: 'p', verifier: 'secret-verifier' }) });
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
    [['--allow-origin', 'http://localhost:5173/'], { allowedOrigins: ['http://dev.test', 'http://localhost:5173'], statePath: STATE }],
    [['--allow-origin', 'wrenlow://localhost'], { allowedOrigins: ['http://dev.test', 'wrenlow://localhost'], statePath: STATE }],
    [['--state', '/tmp/other.json'], { statePath: '/tmp/other.json' }],
    [['--memory', '--port', '0'], { port: 0 }],
  ])('%j', (args, expected) => {
    expect(parseArguments(args, ['http://dev.test'], STATE, KEY)).toEqual({ ...expected, ownerKeyPath: KEY });
  });

  it.each([[['--port', '70000']], [['--port']], [['--verbose', 'x']], [['--allow-origin', 'not a url']], [['--allow-origin', 'http://host/path']], [['--state']]])('refuses %j', (args) => {
    expect(() => parseArguments(args)).toThrow();
  });
});
