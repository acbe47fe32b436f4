import { request as httpRequest, type OutgoingHttpHeaders } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { foreignPostProblem } from './formGuard';
import { startDevService, type DevService } from './server';

let service: DevService;
let port: number;
let own: string;
let folder: string;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'wrenlow-pages-'));
  service = await startDevService({
    port: 0,
    allowedOrigins: ['http://127.0.0.1:5999'],
    statePath: join(folder, 'state.json'),
  });
  port = Number(new URL(service.url).port);
  own = `http://127.0.0.1:${port}`;
});
afterAll(async () => {
  await service.close();
  rmSync(folder, { recursive: true, force: true });
});
beforeEach(() => service.reset());

interface Reply {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  text: string;
}

/** A request with exactly these headers (a browser's Host, Origin and Referer included). */
function send(method: string, path: string, headers: OutgoingHttpHeaders, body = ''): Promise<Reply> {
  return new Promise((resolve, reject) => {
    const outgoing = httpRequest(
      { host: '127.0.0.1', port, method, path, headers: { host: `127.0.0.1:${port}`, ...headers } },
      (incoming) => {
        const chunks: Buffer[] = [];
        incoming.on('data', (chunk: Buffer) => chunks.push(chunk));
        incoming.on('end', () =>
          resolve({
            status: incoming.statusCode ?? 0,
            headers: incoming.headers,
            text: Buffer.concat(chunks).toString('utf8'),
          }),
        );
      },
    );
    outgoing.on('error', reject);
    outgoing.end(body);
  });
}

const FORM = { 'content-type': 'application/x-www-form-urlencoded' };
const hiddenValue = (html: string, name: string) => new RegExp(`name="${name}" value="([^"]*)"`).exec(html)?.[1] ?? '';

async function bindingForm(): Promise<URLSearchParams> {
  const page = await send('GET', '/controls/binding?profile=set_flashcards&binding=1', {});
  expect(page.status).toBe(200);
  const form = new URLSearchParams();
  for (const name of ['token', 'profile', 'binding', 'stamp', 'count', 'gesture', 'a0.id', 'a0.kind'])
    form.set(name, hiddenValue(page.text, name));
  form.set('gesture', 'head_left');
  form.set('enabled', 'on');
  form.set('a0.keys', '9');
  form.set('op', 'save');
  return form;
}

const storedKeys = () => service.state.controlSets[0].bindings[1].actions[0].config.keys;

describe('where a change may come from', () => {
  it.each<[string, OutgoingHttpHeaders, number]>([
    ['its own origin', { origin: 'OWN' }, 303],
    ['no origin and its own page as referer', { referer: 'OWN/controls/binding?profile=set_flashcards' }, 303],
    ['another site', { origin: 'http://127.0.0.1:5999' }, 403],
    ['an opaque origin', { origin: 'null' }, 403],
    ['no origin and another site as referer', { referer: 'http://evil.test/page' }, 403],
    ['neither origin nor referer', {}, 403],
    [
      'a rebinding name (refused before any page sees it)',
      { host: 'evil.test:PORT', origin: 'http://evil.test:PORT' },
      403,
    ],
    ['localhost posting to a page of 127.0.0.1', { origin: 'http://localhost:PORT' }, 403],
    ['a JSON body', { origin: 'OWN', 'content-type': 'application/json' }, 403],
  ])('%s', async (_name, headers, status) => {
    const form = await bindingForm();
    const resolved = Object.fromEntries(
      Object.entries({ ...FORM, ...headers }).map(([k, v]) => [
        k,
        String(v).replace('OWN', own).replace('PORT', String(port)),
      ]),
    );
    const answer = await send('POST', '/controls/binding', resolved, form.toString());
    expect(answer.status).toBe(status);
    expect(storedKeys()).toEqual(status === 303 ? ['9'] : ['1']);
  });

  it('is decided by the same rules for every loopback name the browser may use', () => {
    const post = (host: string, origin: string) => foreignPostProblem({ host, origin, ...FORM }, 3000);
    expect(post('localhost:3000', 'http://localhost:3000')).toBeUndefined();
    expect(post('[::1]:3000', 'http://[::1]:3000')).toBeUndefined();
    expect(post(':3000', 'http://:3000')).toBeDefined();
    expect(post('127.0.0.1:3001', 'http://127.0.0.1:3001')).toBeDefined();
    expect(post('127.0.0.1.evil.test:3000', 'http://127.0.0.1.evil.test:3000')).toBeDefined();
  });
});

describe('the pages', () => {
  it('never change the account on a GET, however they are called', async () => {
    service.issueToken('install-2');
    // Any request saves what the handle changed; from then on the file is what GETs must keep.
    await send('GET', '/controls', {});
    const saved = readFileSync(join(folder, 'state.json'), 'utf8');
    const deviceId = [...service.state.devices.keys()][0];
    for (const path of [
      `/account?remove=${deviceId}`,
      `/account/computers/remove?device=${deviceId}`,
      '/controls/binding?profile=set_flashcards&binding=1&op=save&a0.keys=9&count=1',
      '/controls?profile=set_reading',
    ]) {
      await send('GET', path, { origin: own });
    }
    expect(service.state.devices.has(deviceId)).toBe(true);
    expect(storedKeys()).toEqual(['1']);
    expect(readFileSync(join(folder, 'state.json'), 'utf8')).toBe(saved);
  });

  it('use their own style sheet and refuse to be framed', async () => {
    const page = await send('GET', '/controls', {});
    expect(page.text).toContain('<link rel="stylesheet" href="/assets/service.css">');
    expect(page.headers['content-security-policy']).toMatch(/style-src 'self'.*frame-ancestors 'none'/);
    const sheet = await send('GET', '/assets/service.css', {});
    expect(sheet.status).toBe(200);
    expect(sheet.headers['content-type']).toBe('text/css; charset=utf-8');
    expect(sheet.text).toContain('#2f7df4');
  });
});

describe('removing a computer', () => {
  it('asks first, then signs the computer out and saves the account', async () => {
    const token = service.state.issueToken('install-3', { name: 'Study laptop' });
    const deviceId = service.state.deviceForToken(token)!.id;
    const list = await send('GET', '/account', {});
    expect(list.text).toContain('Study laptop');
    expect(list.text).toContain('learner@example.test');
    const confirm = await send('GET', `/account?remove=${encodeURIComponent(deviceId)}`, {});
    expect(confirm.text).toContain('Remove <strong>Study laptop</strong> from this account?');
    const form = new URLSearchParams({
      token: hiddenValue(confirm.text, 'token'),
      device: hiddenValue(confirm.text, 'device'),
    });

    const removed = await send('POST', '/account/computers/remove', { ...FORM, origin: own }, form.toString());
    expect(removed.status).toBe(303);
    expect(removed.headers.location).toBe('/account?removed=1');
    expect(service.state.devices.has(deviceId)).toBe(false);
    expect(service.state.deviceForToken(token)).toBeUndefined();
    expect(JSON.parse(readFileSync(join(folder, 'state.json'), 'utf8')).devices).toEqual([]);
    const bootstrap = await fetch(`${service.url}/api/controller/bootstrap`, {
      headers: { authorization: `Bearer ${token}` },
    });
    expect(bootstrap.status).toBe(401);

    const again = await send('POST', '/account/computers/remove', { ...FORM, origin: own }, form.toString());
    expect(again.status).toBe(404);
    expect(again.text).toContain('That computer is not paired with this account any more.');
  });

  it('without the page token removes nothing', async () => {
    const token = service.issueToken('install-4');
    const deviceId = service.state.deviceForToken(token)!.id;
    const answer = await send('POST', '/account/computers/remove', { ...FORM, origin: own }, `device=${deviceId}`);
    expect(answer.status).toBe(403);
    expect(service.state.devices.has(deviceId)).toBe(true);
  });
});
