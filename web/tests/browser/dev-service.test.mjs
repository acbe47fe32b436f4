// The local account service as a browser meets it: its own approval page approved by pressing
// the button in Debian's Chromium, and pages of other origins (or of a name rebound to loopback)
// that try to read it, steer it, approve a pairing or change the account.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { runnerImport } from 'vite';
import { CHROMIUM_ARGS } from './support/service-harness.mjs';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

let work;
let service;
let browser;

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'wrenlow-dev-service-browser-'));
  const { module } = await runnerImport(path.join(webRoot, 'dev-service/server.ts'), { configFile: false, logLevel: 'error' });
  service = await module.startDevService({ port: 0, statePath: path.join(work, 'state.json') });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
});
after(async () => {
  await browser?.close();
  await service?.close();
  await rm(work, { recursive: true, force: true });
});

function pairingLink(base, pairingId, deviceName = 'Desk PC') {
  const verifier = randomBytes(48).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const query = new URLSearchParams({ pairingId, challenge, installationId: `install-${pairingId}`, deviceName, appVersion: '1.0.9', clientType: 'DESKTOP_APP', devicePlatform: 'LINUX' });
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
        assert.equal(await page.title(), 'Connect Wrenlow desktop');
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
