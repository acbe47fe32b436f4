// The service client in Chromium against the stand-in web service over real HTTP. The page and the
// stand-in have different origins, so every request goes through the browser's CORS checks.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { openServicePage } from './support/service-harness.mjs';

let harness;
let page;
let service;

before(async () => {
  harness = await openServicePage();
  ({ page, service } = harness);
});
after(() => harness?.close());

beforeEach(async () => {
  service.reset();
  const token = service.issueToken('browser-installation');
  // The token goes in through the real settings store and its credential route.
  await page.evaluate((t) => globalThis.wrenlow.settings.writeSetting('controllerToken', t), token);
});

/** Runs in the page; a rejection comes back as its message (or text) instead of throwing. */
function inPage(fn, arg) {
  return page.evaluate(
    async ([source, value]) => {
      try {
        return { ok: true, value: await (0, eval)(`(${source})`)(globalThis.wrenlow, value) };
      } catch (error) {
        return { ok: false, error: error instanceof Error ? `${error.name}: ${error.message}` : error };
      }
    },
    [fn.toString(), arg],
  );
}

const entriesFor = (path) => service.log.filter((entry) => entry.path === path);

describe('bootstrap', () => {
  it('loads the account data with the bearer token after a CORS preflight', async () => {
    const result = await inPage(({ client }) => client.fetchBootstrap());
    assert.equal(result.ok, true, result.error);
    assert.deepEqual(result.value.protocol, { version: 1, minSupported: 1 });
    assert.equal(result.value.profile.id, 'set_flashcards');
    assert.equal(result.value.gestures.length, 32);

    const [preflight, request] = entriesFor('/api/controller/bootstrap');
    assert.equal(preflight.method, 'OPTIONS');
    assert.equal(preflight.status, 204);
    assert.equal(preflight.origin, harness.pageOrigin);
    assert.equal(request.method, 'GET');
    assert.equal(request.authorized, true);
    assert.equal(request.status, 200);
  });

  it('fails UPDATE_REQUIRED for a protocol the client does not speak', async () => {
    service.script('bootstrap', { status: 200, json: { protocol: { version: 2, minSupported: 2 } } });
    const result = await inPage(({ client }) => client.fetchBootstrap());
    assert.deepEqual(result, { ok: false, error: 'Error: UPDATE_REQUIRED' });
  });
});

describe('Control Sets', () => {
  it('are saved whole and read back with unknown keys intact', async () => {
    const result = await inPage(async ({ client, createAction, regionFromDrag }) => {
      const { profile } = await client.fetchBootstrap();
      const box = regionFromDrag('region_test', 'Show answer', 0.8, 0.9, 0.2, 0.1);
      const click = { ...createAction('MOUSE_CLICK_REGION', 1), config: { regionId: box.id } };
      const edited = {
        ...profile,
        colour: 'teal',
        layouts: profile.layouts.map((l) =>
          l.layout === 'DESKTOP_LANDSCAPE' ? { ...l, regions: [...l.regions, box] } : l,
        ),
        bindings: profile.bindings.map((b) =>
          b.gestureKey === 'smile' ? { ...b, actions: [...b.actions, click], memo: 'x' } : b,
        ),
      };
      const saved = await client.saveControlSet(edited);
      const reread = await client.fetchBootstrap();
      return { edited, saved: saved.profile, reread: reread.profiles.find((set) => set.id === profile.id) };
    });
    assert.equal(result.ok, true, result.error);
    const { edited, saved, reread } = result.value;
    assert.deepEqual(saved, edited);
    assert.deepEqual(reread, edited);
    assert.equal(reread.colour, 'teal');
    assert.equal(reread.description, 'Reveal, grade and move on without touching the keyboard.');
    assert.equal(reread.bindings.find((b) => b.gestureKey === 'smile').memo, 'x');
    assert.equal(entriesFor('/api/controller/profiles/set_flashcards').at(-1).method, 'PUT');
  });

  it('reach a set whose id holds "/" and blanks through the percent-encoded path', async () => {
    service.state.controlSets.push({ id: 'team/set one', name: 'Team', bindings: [], layouts: [] });
    const result = await inPage(({ client }) =>
      client.saveControlSet({ id: 'team/set one', name: 'Team renamed', bindings: [], layouts: [] }),
    );
    assert.equal(result.ok, true, result.error);
    assert.equal(result.value.profile.name, 'Team renamed');
    assert.equal(entriesFor('/api/controller/profiles/team%2Fset%20one').at(-1).status, 200);
  });

  it('show the service error text of a refused save', async () => {
    const result = await inPage(({ client }) =>
      client.saveControlSet({ id: 'missing', name: 'x', bindings: [], layouts: [] }),
    );
    assert.deepEqual(result, { ok: false, error: 'Error: Control Set not found.' });
  });
});

describe('account calibrations', () => {
  it('are uploaded, renamed and deleted', async () => {
    const result = await inPage(async ({ client, parseCalibration }) => {
      const record = parseCalibration(
        JSON.stringify({
          camera: { key: 'cam-key-1', label: 'Desk Cam', facingMode: 'user' },
          quality: 'GOOD',
          extra: 'kept',
        }),
      );
      const { calibration } = await client.createAccountCalibration({
        cameraKey: 'cam-key-1',
        cameraLabel: 'Desk Cam',
        facingMode: 'user',
        name: 'Desk Cam calibration',
        calibration: record,
      });
      await client.renameAccountCalibration(calibration.id, 'Main camera');
      const afterRename = (await client.fetchBootstrap()).calibrations;
      await client.deleteAccountCalibration(calibration.id);
      const afterDelete = (await client.fetchBootstrap()).calibrations;
      return { calibration, afterRename, afterDelete };
    });
    assert.equal(result.ok, true, result.error);
    const { calibration, afterRename, afterDelete } = result.value;
    assert.equal(calibration.calibration.accountProfileId, calibration.id);
    assert.equal(calibration.calibration.extra, 'kept');
    assert.equal(calibration.quality, 'GOOD');
    assert.deepEqual(
      afterRename.map((c) => [c.id, c.name]),
      [[calibration.id, 'Main camera']],
    );
    assert.deepEqual(afterDelete, []);
    assert.deepEqual(
      service.log.filter((e) => e.endpoint?.endsWith('Calibration')).map((e) => [e.method, e.status]),
      [
        ['POST', 200],
        ['PATCH', 200],
        ['DELETE', 204],
      ],
    );
  });
});

describe('usage', () => {
  it('is reported at start and stop', async () => {
    const result = await inPage(async ({ client }) => {
      await client.reportUsage({ sessions: 1, deviceStarts: 1 });
      await client.reportUsage({ activeSeconds: 95, gestureTriggers: 12 });
    });
    assert.equal(result.ok, true, result.error);
    assert.deepEqual(service.state.usage.reports, [
      { sessions: 1, deviceStarts: 1 },
      { activeSeconds: 95, gestureTriggers: 12 },
    ]);
  });

  it('never fails, even when the service refuses it', async () => {
    service.script('usage', { status: 500, json: { error: 'down' } });
    const result = await inPage(({ client }) => client.reportUsage({ sessions: 1, deviceStarts: 1 }));
    assert.deepEqual(result, { ok: true, value: undefined });
  });
});

describe('token handling', () => {
  it('a 401 deletes the stored token; the next request is NOT_CONNECTED without traffic', async () => {
    service.state.revokeToken(await page.evaluate(() => globalThis.__fakeHost.state.credential));
    const first = await inPage(({ client }) => client.fetchBootstrap());
    assert.deepEqual(first, { ok: false, error: 'Error: CONTROLLER_AUTH_EXPIRED' });
    assert.equal(await page.evaluate(() => globalThis.__fakeHost.state.credential), null);
    const sent = service.log.length;
    const second = await inPage(({ client }) => client.fetchBootstrap());
    assert.deepEqual(second, { ok: false, error: 'Error: NOT_CONNECTED' });
    assert.equal(service.log.length, sent);
  });

  it('a 428 keeps the token and reports TERMS_ACCEPTANCE_REQUIRED', async () => {
    service.script('bootstrap', { status: 428, json: { error: 'Terms changed' } });
    const result = await inPage(({ client }) => client.fetchBootstrap());
    assert.deepEqual(result, { ok: false, error: 'Error: TERMS_ACCEPTANCE_REQUIRED' });
    assert.notEqual(await page.evaluate(() => globalThis.__fakeHost.state.credential), null);
  });
});

describe('pairing exchange from the page', () => {
  it('hands out a token the credential route accepts, once the approval exists', async () => {
    const pairingId = 'pairing-browser-1';
    const prepared = await inPage(async ({ client }) => {
      const verifier = client.base64Url(crypto.getRandomValues(new Uint8Array(48)));
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
      return { verifier, challenge: client.base64Url(new Uint8Array(digest)) };
    });
    const { verifier, challenge } = prepared.value;
    const approval = await fetch(
      `${service.url}/extension/connect?${new URLSearchParams({ pairingId, challenge, installationId: 'i-1', deviceName: 'Test PC' })}`,
    );
    assert.equal(approval.status, 200);

    const exchange = ({ client, settings }, body) =>
      fetch(`${client.SERVICE_BASE_URL}/api/controller/pairing/exchange`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body),
        cache: 'no-store',
      }).then(async (r) => {
        if (r.status !== 200) return r.status;
        await settings.writeSetting('controllerToken', (await r.json()).token);
        return 200;
      });
    assert.deepEqual(await inPage(exchange, { pairingId, verifier }), { ok: true, value: 404 });
    service.approvePairing({ pairingId, challenge, installationId: 'i-1', deviceName: 'Test PC' });
    assert.deepEqual(await inPage(exchange, { pairingId, verifier }), { ok: true, value: 200 });
    const bootstrap = await inPage(({ client }) => client.fetchBootstrap());
    assert.equal(bootstrap.value.device.name, 'Test PC');
  });

  it('lets the page read Retry-After on a 429', async () => {
    service.script('pairingExchange', { status: 429, headers: { 'Retry-After': '9' } });
    const result = await inPage(({ client }) =>
      fetch(`${client.SERVICE_BASE_URL}/api/controller/pairing/exchange`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: '{"pairingId":"p","verifier":"v"}',
      }).then((r) => [r.status, r.headers.get('Retry-After')]),
    );
    assert.deepEqual(result, { ok: true, value: [429, '9'] });
  });
});

describe('CORS', () => {
  it('answers the preflight of every method the client uses', async () => {
    await inPage(async ({ client }) => {
      const { profile } = await client.fetchBootstrap();
      await client.saveControlSet(profile);
      await client.renameAccountCalibration('nope', 'x').catch(() => undefined);
      await client.deleteAccountCalibration('nope').catch(() => undefined);
      await client.reportUsage({ sessions: 1, deviceStarts: 1 });
    });
    const preflights = service.log.filter((e) => e.method === 'OPTIONS');
    assert.deepEqual(
      preflights.map((e) => [e.path, e.preflightMethod, e.status, e.origin]),
      [
        ['/api/controller/bootstrap', 'GET', 204, harness.pageOrigin],
        ['/api/controller/profiles/set_flashcards', 'PUT', 204, harness.pageOrigin],
        ['/api/controller/calibrations', 'PATCH', 204, harness.pageOrigin],
        ['/api/controller/calibrations', 'DELETE', 204, harness.pageOrigin],
        ['/api/controller/usage', 'POST', 204, harness.pageOrigin],
      ],
    );
  });

  it('a page of an origin the stand-in does not allow cannot read it', async () => {
    service.allowedOrigins.delete(harness.pageOrigin);
    try {
      const result = await inPage(({ client }) => client.fetchBootstrap());
      assert.equal(result.ok, false);
      assert.match(result.error, /^TypeError: /);
    } finally {
      service.allowedOrigins.add(harness.pageOrigin);
    }
  });
});
