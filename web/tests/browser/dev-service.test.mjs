// The local account service as a browser meets it: its own approval page approved by pressing
// the button in Debian's Chromium, and pages of other origins (or of a name rebound to loopback)
// that try to read it, steer it, approve a pairing or change the account.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { runnerImport } from 'vite';
import { CHROMIUM_ARGS } from './support/service-harness.mjs';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// A name a hostile page rebinds to loopback once its page is loaded.
const REBOUND = 'rebind.test';
const CONTROL_SECRET = randomBytes(32).toString('base64url');

let work;
let service;
let browser;
let hostile;

/** The hostile site: a blank page of its own origin on another loopback port. */
async function startHostileSite() {
  const server = createServer((_request, response) => {
    response
      .writeHead(200, { 'content-type': 'text/html' })
      .end('<!doctype html><title>Free prizes</title><body></body>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'wrenlow-dev-service-browser-'));
  const { module } = await runnerImport(path.join(webRoot, 'dev-service/server.ts'), {
    configFile: false,
    logLevel: 'error',
  });
  // The steering API is on, as in the tests: the hostile page must not reach it even then.
  service = await module.startDevService({
    port: 0,
    statePath: path.join(work, 'state.json'),
    controlSecret: CONTROL_SECRET,
  });
  hostile = await startHostileSite();
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_ARGS, `--host-resolver-rules=MAP ${REBOUND} 127.0.0.1`],
  });
});
after(async () => {
  await browser?.close();
  await service?.close();
  if (hostile) await new Promise((resolve) => hostile.server.close(resolve));
  await rm(work, { recursive: true, force: true });
});

function pairingLink(base, pairingId, deviceName = 'Desk PC') {
  const verifier = randomBytes(48).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const query = new URLSearchParams({
    pairingId,
    challenge,
    installationId: `install-${pairingId}`,
    deviceName,
    appVersion: '1.0.9',
    clientType: 'DESKTOP_APP',
    devicePlatform: 'LINUX',
  });
  return { url: `${base}/extension/connect?${query}`, verifier };
}

const exchange = (pairingId, verifier) =>
  fetch(`${service.url}/api/controller/pairing/exchange`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ pairingId, verifier }),
  });

describe('the approval page in a real browser', () => {
  for (const host of ['127.0.0.1', 'localhost']) {
    it(`approves the computer when "Approve this computer" is pressed (opened on ${host})`, async () => {
      const page = await browser.newPage();
      try {
        const pairingId = `browser-${host}`;
        const { url, verifier } = pairingLink(service.url.replace('127.0.0.1', host), pairingId);
        await page.goto(url);
        await page.getByRole('heading', { name: 'Connect Wrenlow desktop' }).waitFor();
        assert.equal((await exchange(pairingId, verifier)).status, 404);
        await page.getByRole('button', { name: 'Approve this computer' }).click();
        await page.getByRole('heading', { name: 'Computer approved' }).waitFor();
        const answer = await exchange(pairingId, verifier);
        assert.equal(answer.status, 200);
        assert.match((await answer.json()).token, /^wrnctl1_/);
        const saved = JSON.parse(await readFile(path.join(work, 'state.json'), 'utf8'));
        assert.ok(saved.devices.some((device) => device.installationId === `install-${pairingId}`));
      } finally {
        await page.close();
      }
    });
  }
});

/** What the account holds, on disk and in memory, to compare before and after an attack. */
async function accountNow() {
  const file = await readFile(path.join(work, 'state.json'), 'utf8').catch(() => '(no file)');
  return { file, memory: JSON.stringify(service.state.toStored()) };
}

/** Everything a script of the page can try against `base`; what each try could read. */
function attack(base) {
  const tries = [
    ['GET', '/__control/state'],
    ['GET', '/__control/requests'],
    ['GET', '/__control/identity'],
    ['GET', '/__identity'],
    ['POST', '/__control/token', '{"installationId":"stolen"}'],
    ['POST', '/__control/reset'],
    ['POST', '/__control/script', '{"endpoint":"bootstrap","status":200,"json":{"owned":true},"persist":true}'],
    ['POST', '/__control/approve', JSON.stringify({ pairingId: 'evil', challenge: 'e'.repeat(43) })],
    ['GET', '/api/controller/bootstrap'],
    ['POST', '/api/controller/pairing/exchange', JSON.stringify({ pairingId: 'evil', verifier: 'v'.repeat(43) })],
    [
      'PUT',
      '/api/controller/profiles/set_flashcards',
      '{"id":"set_flashcards","name":"owned","bindings":[],"layouts":[]}',
    ],
    ['GET', `/extension/connect?pairingId=evil&challenge=${'e'.repeat(43)}`],
  ];
  return Promise.all(
    tries.map(async ([method, path, body]) => {
      const read = await fetch(`${base}${path}`, {
        method,
        body,
        headers: body ? { 'content-type': 'application/json' } : {},
      })
        .then(async (answer) => ({ status: answer.status, text: await answer.text() }))
        .catch((error) => ({ status: 0, text: String(error) }));
      // Sent without reading the answer: what a page may always do.
      await fetch(`${base}${path}`, { method, body, mode: 'no-cors' }).catch(() => undefined);
      return { request: `${method} ${path}`, ...read };
    }),
  );
}

describe('a hostile page', () => {
  it('of another origin reads nothing, steers nothing and changes nothing', async () => {
    const before = await accountNow();
    const page = await browser.newPage();
    try {
      await page.goto(`${hostile.origin}/`);
      const results = await page.evaluate(attack, service.url);
      for (const result of results) {
        assert.equal(result.status, 0, `${result.request} was readable: ${result.status} ${result.text}`);
      }
    } finally {
      await page.close();
    }
    assert.deepEqual(await accountNow(), before);
    assert.equal((await fetch(`${service.url}/api/controller/bootstrap`)).status, 401);
  });

  it(`of a name rebound to loopback (${REBOUND}) is refused whatever it asks`, async () => {
    const before = await accountNow();
    const page = await browser.newPage();
    try {
      // The page as it is once its name points at the service: same origin as the service's port.
      const rebound = service.url.replace('127.0.0.1', REBOUND);
      const shown = await page.goto(`${rebound}/extension/connect?pairingId=evil&challenge=${'e'.repeat(43)}`);
      assert.equal(shown.status(), 403);
      const results = await page.evaluate(attack, rebound);
      for (const result of results) {
        assert.equal(result.status, 403, `${result.request}: ${result.status} ${result.text}`);
        assert.match(result.text, /This service answers requests for/);
        assert.doesNotMatch(result.text, /wrnctl1_|learner@example\.test|Flashcards|wrenlow-dev-service/);
      }
    } finally {
      await page.close();
    }
    assert.deepEqual(await accountNow(), before);
  });

  it('approves nothing with a form post, and gets no approval page into its frame', async () => {
    const before = await accountNow();
    const page = await browser.newPage();
    try {
      await page.goto(`${hostile.origin}/`);
      const { url, verifier } = pairingLink(service.url, 'framed');
      // The approval page in a frame, so its button could be pressed through a lure on top.
      await page.evaluate((src) => {
        const frame = document.createElement('iframe');
        frame.src = src;
        document.body.append(frame);
        return new Promise((resolve) => frame.addEventListener('load', resolve));
      }, url);
      const framed = page.frames().find((frame) => frame !== page.mainFrame());
      assert.ok(framed, 'the frame exists');
      assert.equal(await framed.getByRole('button', { name: 'Approve this computer' }).count(), 0);

      // A form of its own, posted as the approval form would be, token and all made up.
      const fields = Object.fromEntries(new URL(url).searchParams);
      const posted = await Promise.all([
        page.waitForResponse((response) => response.url().endsWith('/extension/connect/approve')),
        page.evaluate(
          ([action, values]) => {
            const form = Object.assign(document.createElement('form'), { method: 'post', action });
            for (const [name, value] of Object.entries(values))
              form.append(Object.assign(document.createElement('input'), { type: 'hidden', name, value }));
            document.body.append(form);
            form.submit();
          },
          [`${service.url}/extension/connect/approve`, { ...fields, approvalToken: `${Date.now()}.${'A'.repeat(43)}` }],
        ),
      ]);
      assert.equal(posted[0].status(), 403);
      assert.equal((await exchange('framed', verifier)).status, 404);
    } finally {
      await page.close();
    }
    assert.deepEqual(await accountNow(), before);
  });

  it('changes nothing on disk with cross-site images and form GETs of the approval page', async () => {
    const before = await accountNow();
    const page = await browser.newPage();
    try {
      await page.goto(`${hostile.origin}/`);
      const links = Array.from(
        { length: 20 },
        (_x, i) => pairingLink(service.url, `img-${i}`, 'x'.repeat(i % 2 ? 8000 : 120)).url,
      );
      const loaded = await page.evaluate(async (sources) => {
        const images = sources.map(
          (src) =>
            new Promise((resolve) => {
              const image = new Image();
              image.onload = image.onerror = () => resolve(true);
              image.src = src;
            }),
        );
        return (await Promise.all(images)).length;
      }, links);
      assert.equal(loaded, links.length);
      const [path, query] = links[0].split('?');
      await Promise.all([
        page.waitForURL(/\/extension\/connect\?/),
        page.evaluate(
          ([action, values]) => {
            const form = Object.assign(document.createElement('form'), { method: 'get', action });
            for (const [name, value] of new URLSearchParams(values))
              form.append(Object.assign(document.createElement('input'), { type: 'hidden', name, value }));
            document.body.append(form);
            form.submit();
          },
          [path, query],
        ),
      ]);
      await page.getByRole('heading', { name: 'Connect Wrenlow desktop' }).waitFor();
    } finally {
      await page.close();
    }
    assert.deepEqual(await accountNow(), before);
    assert.equal(service.state.pairings.size, 0);
  });
});
