// The stand-in's Control Sets and account pages in Chromium, as a person uses them: the forms are
// sent by the browser itself, with the Origin and Referer it sets, and the stand-in's state is
// what the next bootstrap delivers.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, beforeEach, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { runnerImport } from 'vite';
import { CHROMIUM_ARGS } from './support/service-harness.mjs';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
let service;
let context;
let page;
let work;

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'wrenlow-account-pages-'));
  const { module } = await runnerImport(path.join(webRoot, 'dev-service/server.ts'), {
    configFile: false,
    logLevel: 'error',
  });
  service = await module.startDevService({ port: 0, allowedOrigins: [] });
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  page = context.pages()[0] ?? (await context.newPage());
});
after(async () => {
  await context?.close();
  await service?.close();
  if (work) await rm(work, { recursive: true, force: true });
});
beforeEach(() => service.reset());

async function bootstrapProfiles(token) {
  const answer = await fetch(`${service.url}/api/controller/bootstrap`, {
    headers: { authorization: `Bearer ${token}` },
  });
  assert.equal(answer.status, 200);
  return (await answer.json()).profiles;
}

const flashcardsOf = (profiles) => profiles.find((set) => set.id === 'set_flashcards');

describe('/controls', () => {
  it('binds head tilt left to key 1, and the next bootstrap delivers it', async () => {
    const token = service.issueToken('browser-pages');
    await page.goto(`${service.url}/controls?profile=set_flashcards`);
    assert.equal(await page.title(), 'Control Sets · Wrenlow');
    // The page is drawn by its own style sheet: the primary button wears the blue accent.
    const accent = await page
      .locator('a.primary', { hasText: 'Add a binding' })
      .evaluate((e) => getComputedStyle(e).backgroundColor);
    assert.equal(accent, 'rgb(47, 125, 244)');

    await page.getByRole('link', { name: 'Add a binding' }).click();
    await page.getByLabel('Gesture', { exact: true }).selectOption('head_tilt_left');
    await page.getByLabel('New action').selectOption('KEYBOARD_CHORD');
    await page.getByRole('button', { name: 'Add action' }).click();
    // The form comes back with the action, and still with the chosen gesture.
    assert.equal(await page.getByLabel('Gesture', { exact: true }).inputValue(), 'head_tilt_left');
    await page.getByLabel('Keys pressed together').fill('1');
    // Enter in the field saves, as the form's Save button does (never "Remove action 1").
    await page.getByLabel('Keys pressed together').press('Enter');
    await page.getByText('Saved Head Tilt Left.').waitFor();

    const binding = flashcardsOf(await bootstrapProfiles(token)).bindings.find(
      (b) => b.gestureKey === 'head_tilt_left',
    );
    assert.equal(binding.enabled, true);
    assert.deepEqual(
      binding.actions.map((a) => [a.kind, a.order, a.config]),
      [['KEYBOARD_CHORD', 0, { keys: ['1'] }]],
    );
    const entry = service.log.findLast((e) => e.path === '/controls/binding' && e.method === 'POST');
    assert.equal(entry.origin, service.url);
    assert.equal(entry.status, 303);
  });

  it('keeps what was typed and names the fault when a key is not one', async () => {
    await page.goto(`${service.url}/controls?profile=set_flashcards`);
    await page.getByRole('link', { name: 'Edit Head Left' }).click();
    await page.getByLabel('Keys pressed together').fill('Control + Hyper');
    await page.getByRole('button', { name: 'Save binding' }).click();
    await page.getByRole('alert').getByText('"Hyper" is not a key Wrenlow can press').waitFor();
    assert.equal(await page.getByLabel('Keys pressed together').inputValue(), 'Control + Hyper');
    assert.deepEqual(flashcardsOf(service.state.controlSets).bindings[1].actions[0].config, { keys: ['1'] });
  });

  it('refuses a form another site sends to it', async () => {
    // A page on another loopback port posts a copy of the form, token guessed or not.
    const other = createServer((_request, response) => {
      response
        .writeHead(200, { 'content-type': 'text/html' })
        .end(
          `<form method="post" action="${service.url}/controls/binding"><input name="profile" value="set_flashcards">` +
            '<input name="binding" value="new"><input name="gesture" value="head_up"><input name="enabled" value="on">' +
            '<input name="count" value="0"><input name="op" value="save"><button>go</button></form>',
        );
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    try {
      const before = JSON.stringify(service.state.controlSets);
      await page.goto(`http://127.0.0.1:${other.address().port}/`);
      await Promise.all([
        page.waitForURL(`${service.url}/controls/binding`),
        page.getByRole('button', { name: 'go' }).click(),
      ]);
      await page.getByText('Changes can only be made from the pages of this service.').waitFor();
      assert.equal(JSON.stringify(service.state.controlSets), before);
    } finally {
      other.closeAllConnections();
      await new Promise((resolve) => other.close(resolve));
    }
  });
});

describe('/account', () => {
  it('removes a paired computer after asking, and its token stops working', async () => {
    const laptop = service.state.issueToken('laptop-install', { name: 'Study laptop' });
    const desk = service.state.issueToken('desk-install', { name: 'Desk PC' });
    await page.goto(`${service.url}/account`);
    await page.getByText('learner@example.test').waitFor();
    await page.getByRole('link', { name: 'Remove Study laptop' }).click();
    await page.getByText('Remove Study laptop from this account?').waitFor();
    await page.getByRole('button', { name: 'Remove Study laptop' }).click();
    await page.getByText('The computer was removed.').waitFor();

    assert.equal(await page.getByText('Study laptop').count(), 0);
    assert.equal(await page.getByText('Desk PC').count(), 1);
    const answer = await fetch(`${service.url}/api/controller/bootstrap`, {
      headers: { authorization: `Bearer ${laptop}` },
    });
    assert.equal(answer.status, 401);
    assert.equal((await bootstrapProfiles(desk)).length, 2);
  });
});
