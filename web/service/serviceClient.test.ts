import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../shell/testing/fakeHost';
import { FakeFetch } from './testing/fakeFetch';

// A fake settings store: the token lives in memory; failures can be switched on.
const fake = vi.hoisted(() => ({
  token: null as string | null,
  readFailure: undefined as string | undefined,
  deleteFailure: undefined as string | undefined,
  deletes: 0,
}));

vi.mock('./settingsStore', () => ({
  CONTROLLER_TOKEN_KEY: 'controllerToken',
  readSetting: async (key: string) => {
    if (key !== 'controllerToken') throw new Error(`unexpected key ${key}`);
    if (fake.readFailure) throw fake.readFailure;
    return fake.token;
  },
  writeSetting: async (key: string, value: string | null) => {
    if (key !== 'controllerToken' || value !== null) throw new Error(`unexpected write ${key}`);
    fake.deletes += 1;
    if (fake.deleteFailure) throw fake.deleteFailure;
    fake.token = null;
  },
}));

type Client = typeof import('./serviceClient');

const BASE = 'https://service.test';
const TOKEN = 'wrnctl1_token-value';
let client: Client;
// One page for the whole file: the bridge installs itself once per page.
const host: FakeHost = installFakeHost();
let net: FakeFetch;

beforeEach(async () => {
  Object.assign(fake, { token: TOKEN, readFailure: undefined, deleteFailure: undefined, deletes: 0 });
  host.clear();
  net = new FakeFetch();
  vi.stubGlobal('fetch', net.fetch);
  // The base address is read when the module loads; one trailing slash is dropped.
  vi.stubEnv('VITE_SERVICE_BASE_URL', `${BASE}/`);
  vi.resetModules();
  client = await import('./serviceClient');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
});

describe('serviceRequest answers', () => {
  it.each<[string, number, string | null, unknown]>([
    ['a JSON object', 200, '{"a":1}', { a: 1 }],
    ['a JSON list', 201, '[1,2]', [1, 2]],
    ['an empty body', 200, '', {}],
    ['no body', 204, null, {}],
    ['an HTML page', 200, '<!doctype html><p>Hi</p>', {}],
    ['blanks', 200, '  \n', {}],
  ])('2xx with %s gives the parsed body', async (_name, status, body, expected) => {
    net.answerText(status, body);
    await expect(client.serviceRequest('/api/x')).resolves.toEqual(expected);
  });

  it.each<[string, number, string, string]>([
    ['428 before its error text', 428, '{"error":"Accept the terms"}', 'TERMS_ACCEPTANCE_REQUIRED'],
    ['403 with an error', 403, '{"error":"Your plan does not allow this."}', 'Your plan does not allow this.'],
    ['403 without an error', 403, '{}', 'Wrenlow request failed (403).'],
    ['426 with an error', 426, '{"error":"Upgrade Wrenlow."}', 'Upgrade Wrenlow.'],
    ['426 without an error', 426, '', 'Wrenlow request failed (426).'],
    ['500 with an error', 500, '{"error":"Database down"}', 'Database down'],
    ['500 with an empty body', 500, '', 'Wrenlow request failed (500).'],
    ['500 with an HTML page', 500, '<html>oops</html>', 'Wrenlow request failed (500).'],
    ['500 with an empty error', 500, '{"error":""}', 'Wrenlow request failed (500).'],
    ['500 with a non-text error', 500, '{"error":{"code":7}}', 'Wrenlow request failed (500).'],
    ['500 with a JSON null body', 500, 'null', 'Wrenlow request failed (500).'],
    ['404', 404, '{"error":"Control Set not found."}', 'Control Set not found.'],
  ])('%s', async (_name, status, body, message) => {
    net.answerText(status, body);
    await expect(client.serviceRequest('/api/x')).rejects.toThrow(new Error(message));
    expect(fake.token).toBe(TOKEN);
  });

  it('401 deletes the token, reports CONTROLLER_AUTH_EXPIRED, and the next request is NOT_CONNECTED', async () => {
    net.answerText(401, '{"error":"Token revoked"}');
    await expect(client.serviceRequest('/api/x')).rejects.toThrow(new Error('CONTROLLER_AUTH_EXPIRED'));
    expect(fake.token).toBeNull();
    await expect(client.serviceRequest('/api/x')).rejects.toThrow(new Error('NOT_CONNECTED'));
    expect(net.requests).toHaveLength(1);
  });

  it('401 still reports CONTROLLER_AUTH_EXPIRED when the token cannot be deleted', async () => {
    fake.deleteFailure = 'Could not remove Wrenlow credential: locked';
    net.answerText(401, '');
    await expect(client.serviceRequest('/api/x')).rejects.toThrow(new Error('CONTROLLER_AUTH_EXPIRED'));
    expect(fake.deletes).toBe(1);
  });

  it.each([null, ''])('with token %j fails NOT_CONNECTED without sending anything', async (token) => {
    fake.token = token;
    await expect(client.serviceRequest('/api/x')).rejects.toThrow(new Error('NOT_CONNECTED'));
    expect(net.requests).toEqual([]);
  });

  it('passes a failed token read on as the plain text', async () => {
    fake.readFailure = 'Secure credential store unavailable: no store';
    await expect(client.serviceRequest('/api/x')).rejects.toBe('Secure credential store unavailable: no store');
    expect(net.requests).toEqual([]);
  });

  it('passes a network failure on unchanged, without retrying', async () => {
    const failure = new TypeError('Failed to fetch');
    net.failWith(failure);
    await expect(client.serviceRequest('/api/x')).rejects.toBe(failure);
    expect(net.requests).toHaveLength(1);
  });
});

describe('serviceRequest time limit', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    ['no answer', (n: FakeFetch) => n.hang()],
    ['an answer whose body never ends', (n: FakeFetch) => n.hangInBody()],
  ])('ends %s after 15 s with the network text and aborts the request', async (_case, script) => {
    script(net);
    let outcome: unknown = 'pending';
    const request = client.fetchBootstrap().catch((reason: unknown) => (outcome = reason));
    await vi.advanceTimersByTimeAsync(client.SERVICE_REQUEST_TIMEOUT_MS - 1);
    expect(outcome).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    await request;
    expect((outcome as Error).message).toBe(
      'Could not reach the Wrenlow server at https://service.test: no answer within 15 seconds.',
    );
    expect(net.signals[0]?.aborted).toBe(true);
  });

  it('lets an answer just inside the limit through, and a later request has its own 15 s', async () => {
    const slow = (ms: number) => () =>
      new Promise<Response>((resolve) => setTimeout(() => resolve(new Response('{"ok":1}')), ms));
    net.answerWith(slow(14_999)).answerWith(slow(14_999));
    const first = client.serviceRequest('/api/a');
    await vi.advanceTimersByTimeAsync(14_999);
    await expect(first).resolves.toEqual({ ok: 1 });
    const second = client.serviceRequest('/api/b');
    await vi.advanceTimersByTimeAsync(14_999);
    await expect(second).resolves.toEqual({ ok: 1 });
    expect(net.signals.map((signal) => signal?.aborted)).toEqual([false, false]);
  });
});

describe('serviceRequest sends', () => {
  it('a GET with only the bearer header, uncached, to the base address and path', async () => {
    net.answerJson(200, {});
    await client.serviceRequest('/api/controller/bootstrap');
    expect(net.requests[0]).toEqual({
      url: 'https://service.test/api/controller/bootstrap',
      method: 'GET',
      headers: { authorization: `Bearer ${TOKEN}` },
      body: undefined,
      cache: 'no-store',
    });
  });

  it('replaces a given authorization, keeps other headers, and adds the JSON type to a body', async () => {
    net.answerJson(200, {});
    await client.serviceRequest('/p', {
      method: 'POST',
      headers: { Authorization: 'Bearer forged', 'x-trace': '1' },
      body: '{"a":1}',
    });
    expect(net.requests[0].headers).toEqual({
      authorization: `Bearer ${TOKEN}`,
      'content-type': 'application/json',
      'x-trace': '1',
    });
  });

  it('keeps a given content type and adds none to an empty body', async () => {
    net.answerJson(200, {}).answerJson(200, {});
    await client.serviceRequest('/p', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'hi' });
    await client.serviceRequest('/p', { method: 'POST', body: '' });
    expect(net.requests[0].headers['content-type']).toBe('text/plain');
    expect(net.requests[1].headers).toEqual({ authorization: `Bearer ${TOKEN}` });
  });

  it('exposes the base address without its trailing slash', () => {
    expect(client.SERVICE_BASE_URL).toBe(BASE);
  });
});

describe('isProtocolSupported', () => {
  it.each<[string, unknown, boolean]>([
    ['1 / 1', { version: 1, minSupported: 1 }, true],
    ['3 / 0', { version: 3, minSupported: 0 }, true],
    ['2 / 2', { version: 2, minSupported: 2 }, false],
    ['0 / 0', { version: 0, minSupported: 0 }, false],
    ['absent', undefined, false],
    ['null', null, false],
    ['without minSupported', { version: 1 }, false],
    ['without version', { minSupported: 1 }, false],
    ['null minSupported (not 0)', { version: 1, minSupported: null }, false],
    ['null version', { version: null, minSupported: 0 }, false],
    ['text versions', { version: '1', minSupported: '1' }, false],
    ['text minSupported', { version: 2, minSupported: '0' }, false],
    ['NaN version', { version: Number.NaN, minSupported: 0 }, false],
    ['a number instead of an object', 1, false],
  ])('%s -> %s', (_name, protocol, expected) => {
    expect(client.isProtocolSupported(protocol as never)).toBe(expected);
  });
});

describe('fetchBootstrap', () => {
  it('returns the answer unchanged when the protocol is accepted', async () => {
    const answer = { protocol: { version: 1, minSupported: 1 }, device: { id: 'd' }, extra: { kept: true } };
    net.answerJson(200, answer);
    await expect(client.fetchBootstrap()).resolves.toEqual(answer);
    expect(net.requests[0]).toMatchObject({ url: `${BASE}/api/controller/bootstrap`, method: 'GET' });
  });

  it.each<[string, string]>([
    ['a newer minimum', '{"protocol":{"version":2,"minSupported":2}}'],
    ['no protocol', '{"profile":{}}'],
    ['an empty body', ''],
    ['a JSON null body', 'null'],
  ])('fails UPDATE_REQUIRED for %s', async (_name, body) => {
    net.answerText(200, body);
    await expect(client.fetchBootstrap()).rejects.toThrow(new Error('UPDATE_REQUIRED'));
  });
});

describe('saveControlSet', () => {
  it('PUTs the whole set, unknown keys included, under its percent-encoded id', async () => {
    const set = {
      id: 'team/set one',
      name: 'Study',
      bindings: [{ gestureKey: 'smile' as const, enabled: true, actions: [], note: 'keep me' }],
      layouts: [],
      colour: 'teal',
    };
    net.answerJson(200, { profile: set });
    await expect(client.saveControlSet(set)).resolves.toEqual({ profile: set });
    const sent = net.requests[0];
    expect(sent.url).toBe(`${BASE}/api/controller/profiles/team%2Fset%20one`);
    expect(sent.method).toBe('PUT');
    expect(sent.headers['content-type']).toBe('application/json');
    expect(JSON.parse(sent.body ?? '')).toEqual(set);
  });
});

describe('account calibrations', () => {
  const calibration = { version: 3, custom: 'kept' } as never;

  it('uploads with the keys in order and leaves out an absent profileId', async () => {
    net.answerJson(200, { calibration: { id: 'c1' } }).answerJson(200, { calibration: { id: 'c2' } });
    const upload = {
      cameraKey: 'k',
      cameraLabel: 'Cam',
      facingMode: 'user' as const,
      name: 'Cam calibration',
      calibration,
    };
    await client.createAccountCalibration({ ...upload, profileId: undefined });
    await client.createAccountCalibration({
      calibration,
      name: upload.name,
      facingMode: 'user',
      cameraLabel: 'Cam',
      cameraKey: 'k',
      profileId: 'c1',
    });
    expect(net.requests[0]).toMatchObject({ url: `${BASE}/api/controller/calibrations`, method: 'POST' });
    expect(Object.keys(JSON.parse(net.requests[0].body ?? ''))).toEqual([
      'cameraKey',
      'cameraLabel',
      'facingMode',
      'name',
      'calibration',
    ]);
    expect(Object.keys(JSON.parse(net.requests[1].body ?? ''))).toEqual([
      'profileId',
      'cameraKey',
      'cameraLabel',
      'facingMode',
      'name',
      'calibration',
    ]);
    expect(JSON.parse(net.requests[1].body ?? '').calibration).toEqual({ version: 3, custom: 'kept' });
  });

  it.each([
    ['an empty answer', ''],
    ['no calibration', '{"ok":true}'],
    ['a calibration that is not a record', '{"calibration":null}'],
    ['a calibration without an id', '{"calibration":{"name":"Cam calibration"}}'],
    ['an empty id', '{"calibration":{"id":""}}'],
  ])('fails an upload answered with %s with a clear text', async (_case, text) => {
    net.answerText(200, text);
    const upload = {
      cameraKey: 'k',
      cameraLabel: 'Cam',
      facingMode: 'user' as const,
      name: 'Cam calibration',
      calibration,
    };
    await expect(client.createAccountCalibration(upload)).rejects.toThrow(
      new Error(client.UPLOAD_ANSWER_UNREADABLE_TEXT),
    );
  });

  it('renames with a PATCH of id and name', async () => {
    net.answerText(200, '');
    await expect(client.renameAccountCalibration('c1', 'Desk camera')).resolves.toBeUndefined();
    expect(net.requests[0]).toMatchObject({ url: `${BASE}/api/controller/calibrations`, method: 'PATCH' });
    expect(JSON.parse(net.requests[0].body ?? '')).toEqual({ id: 'c1', name: 'Desk camera' });
  });

  it('deletes by the percent-encoded id, without a body, and accepts an empty answer', async () => {
    net.answerText(200, '');
    await expect(client.deleteAccountCalibration('a&b=c d')).resolves.toBeUndefined();
    expect(net.requests[0]).toMatchObject({
      url: `${BASE}/api/controller/calibrations?id=a%26b%3Dc%20d`,
      method: 'DELETE',
      body: undefined,
      headers: { authorization: `Bearer ${TOKEN}` },
    });
  });

  it('a 401 to a rename deletes the token', async () => {
    net.answerText(401, '');
    await expect(client.renameAccountCalibration('c1', 'x')).rejects.toThrow(new Error('CONTROLLER_AUTH_EXPIRED'));
    expect(fake.token).toBeNull();
  });
});

describe('reportUsage', () => {
  it('POSTs the report', async () => {
    net.answerText(204, null);
    await client.reportUsage({ sessions: 1, deviceStarts: 1 });
    expect(net.requests[0]).toMatchObject({ url: `${BASE}/api/controller/usage`, method: 'POST' });
    expect(JSON.parse(net.requests[0].body ?? '')).toEqual({ sessions: 1, deviceStarts: 1 });
  });

  it('never fails: not connected, error statuses and network failures are swallowed', async () => {
    net.answerText(500, '{"error":"down"}').failWith(new TypeError('Failed to fetch'));
    await expect(client.reportUsage({ activeSeconds: 3, gestureTriggers: 0 })).resolves.toBeUndefined();
    await expect(client.reportUsage({ activeSeconds: 3, gestureTriggers: 0 })).resolves.toBeUndefined();
    fake.token = null;
    await expect(client.reportUsage({ activeSeconds: 3, gestureTriggers: 0 })).resolves.toBeUndefined();
    expect(net.requests).toHaveLength(2);
  });

  it('a 401 still deletes the token', async () => {
    net.answerText(401, '');
    await client.reportUsage({ activeSeconds: 1, gestureTriggers: 2 });
    expect(fake.token).toBeNull();
  });
});

describe('links', () => {
  it('opens a link through the host and passes its refusal on as text', async () => {
    await client.openExternalUrl('https://example.test/help');
    expect(host.calls).toEqual([{ cmd: 'open_external_url', args: { url: 'https://example.test/help' } }]);
    host.answer = () => ({ ok: false, error: 'Wrenlow only opens http/https account links.' });
    await expect(client.openExternalUrl('file:///etc/passwd')).rejects.toBe(
      'Wrenlow only opens http/https account links.',
    );
  });

  it('opens account pages under the service address, /account by default', async () => {
    await client.openAccountPage();
    await client.openAccountPage('/controls?profile=a%2Fb');
    expect(host.calls.map((call) => call.args)).toEqual([
      { url: `${BASE}/account` },
      { url: `${BASE}/controls?profile=a%2Fb` },
    ]);
  });
});

describe('base64Url', () => {
  it.each<[number[], string]>([
    [[], ''],
    [[0xfb, 0xff], '-_8'],
    [[0x66, 0x6f, 0x6f], 'Zm9v'],
    [[0x66, 0x6f], 'Zm8'],
  ])('%j -> %j', (bytes, expected) => {
    expect(client.base64Url(new Uint8Array(bytes))).toBe(expected);
  });

  it('turns 48 bytes into 64 characters of the URL alphabet', () => {
    const text = client.base64Url(new Uint8Array(48).map((_, i) => i * 5 + 250));
    expect(text).toMatch(/^[A-Za-z0-9_-]{64}$/);
  });
});
