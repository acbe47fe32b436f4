// The screen mapper in Chromium: boxes drawn with the mouse over a transparent page, saved through
// the real service client into the stand-in web service, then the event and the window close.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openMapperHarness } from './support/mapper-harness.mjs';

let harness;
let page;
let service;

before(async () => {
  harness = await openMapperHarness();
  ({ page, service } = harness);
});
after(() => harness?.close());

const QUERY = `?${new URLSearchParams({ mapper: '1', profileId: 'set_flashcards', appName: 'Deck & Co #1', targetIdentifier: 'Deck & Co #1' })}`;

async function openMapper() {
  service.reset();
  await harness.open(QUERY);
  // The account data has arrived once the Control Set select shows the queried set.
  await page.waitForFunction(
    () => document.querySelector('.mapper-toolbar-head select')?.selectedOptions[0]?.text === 'Flashcards',
  );
}

async function drag(from, to) {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 3 });
  await page.mouse.move(to[0], to[1], { steps: 3 });
  await page.mouse.up();
}

const flashcards = () => service.state.controlSets.find((set) => set.id === 'set_flashcards');
const saves = () =>
  service.log.filter((entry) => entry.path === '/api/controller/profiles/set_flashcards' && entry.method === 'PUT');
const host = () =>
  page.evaluate(() => ({ emitted: globalThis.__mapperHost.emitted, closed: globalThis.__mapperHost.closed }));

describe('screen mapper page', () => {
  it('is see-through apart from a faint tint, and shows the target name', async () => {
    await openMapper();
    const look = await page.evaluate(() => {
      const bg = (element) => getComputedStyle(element).backgroundColor;
      return {
        classes: [document.documentElement.className, document.body.className],
        backgrounds: [bg(document.documentElement), bg(document.body), bg(document.getElementById('root'))],
        overlay: bg(document.querySelector('.mapper-overlay')),
        cursor: getComputedStyle(document.querySelector('.mapper-overlay')).cursor,
        target: document.querySelector('.mapper-target').textContent,
      };
    });
    assert.deepEqual(look, {
      classes: ['mapper-html', 'mapper-body'],
      backgrounds: ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'],
      overlay: 'rgba(47, 125, 244, 0.043)',
      cursor: 'crosshair',
      target: 'Deck & Co #1',
    });
  });

  it('draws boxes by dragging, not by clicks or presses on the toolbar, and saves them in one PUT', async () => {
    await openMapper();
    await page.mouse.click(500, 100); // a click is no box
    const toolbar = await page.locator('.mapper-toolbar').boundingBox();
    await drag([toolbar.x + 40, toolbar.y + 10], [toolbar.x + 300, toolbar.y + 60]); // starts on the toolbar
    assert.equal(await page.locator('.drawn-region.saved').count(), 0);

    const firstGesture = await page.locator('.mapper-next-row select').inputValue();
    await drag([800, 200], [600, 100]); // corners in any order
    await page.locator('.mapper-next-row input').fill('Show answer');
    await drag([700, 250], [900, 320]);
    assert.deepEqual(await page.locator('.drawn-region.saved span').allTextContents(), ['1. Area 1', '2. Show answer']);
    assert.equal(await page.locator('.mapper-actions .primary').textContent(), 'Save 2 areas');

    await page.getByRole('button', { name: 'Save 2 areas' }).click();
    await page.waitForFunction(() => globalThis.__mapperHost.closed === 1);
    assert.equal(saves().length, 1);
    assert.deepEqual(await host(), {
      emitted: [{ event: 'wrenlow://profiles-updated', payload: { profileId: 'set_flashcards' } }],
      closed: 1,
    });

    const set = flashcards();
    assert.equal(set.targetLabel, 'Deck & Co #1');
    assert.equal(set.autoSwitch, true);
    const regions = set.layouts.find((layout) => layout.layout === 'DESKTOP_LANDSCAPE').regions;
    assert.deepEqual(
      regions.map((r) => r.name),
      ['Area 1', 'Show answer'],
    );
    const [first] = regions;
    assert.match(first.id, /^region_[0-9a-f-]{36}$/);
    for (const [key, value] of Object.entries({ x: 0.6, y: 100 / 700, width: 0.2, height: 100 / 700 })) {
      assert.ok(Math.abs(first[key] - value) < 0.002, `${key} ${first[key]} ~ ${value}`);
    }
    const clicks = set.bindings
      .filter((b) => b.actions.some((a) => a.kind === 'MOUSE_CLICK_REGION'))
      .map((b) => [b.gestureKey, b.actions.map((a) => a.config.regionId ?? a.kind)]);
    assert.deepEqual(clicks[0], [firstGesture, [regions[0].id]]);
    assert.equal(clicks.length, 2);
  });

  it('keeps the boxes after a failed event and saves them again without duplicates', async () => {
    await openMapper();
    await drag([600, 100], [800, 200]);
    await page.evaluate(
      () => (globalThis.__mapperHost.failNext['plugin:event|emit'] = 'Command plugin:event|emit not allowed by ACL'),
    );
    await page.getByRole('button', { name: 'Save 1 area' }).click();
    await page.locator('.mapper-error').waitFor();
    assert.equal(await page.locator('.mapper-error').textContent(), 'Command plugin:event|emit not allowed by ACL');
    assert.equal(await page.locator('.drawn-region.saved').count(), 1);

    await page.getByRole('button', { name: 'Save 1 area' }).click();
    await page.waitForFunction(() => globalThis.__mapperHost.closed === 1);
    assert.equal(saves().length, 2);
    const set = flashcards();
    const regions = set.layouts.find((layout) => layout.layout === 'DESKTOP_LANDSCAPE').regions;
    assert.equal(regions.length, 1);
    const clickActions = set.bindings.flatMap((b) => b.actions.filter((a) => a.kind === 'MOUSE_CLICK_REGION'));
    assert.deepEqual(
      clickActions.map((a) => a.config.regionId),
      [regions[0].id],
    );
  });

  it('keeps Save, the error line and the gesture of every box within reach on a 640 x 480 target', async () => {
    await page.setViewportSize({ width: 640, height: 480 });
    try {
      await openMapper();
      // The strip between the guide and the toolbar is what is left to draw in.
      for (let i = 0; i < 4; i += 1) await drag([40 + i * 140, 100], [140 + i * 140, 140]);
      assert.equal(await page.locator('.drawn-region.saved').count(), 4);

      // In view means the pointer reaches it where it stands: inside the window and not covered.
      const reachable = (selector) =>
        page.evaluate((css) => {
          const element = document.querySelector(css);
          const box = element.getBoundingClientRect();
          const x = box.x + box.width / 2;
          const y = box.y + box.height / 2;
          return (
            x >= 0 && y >= 0 && x < innerWidth && y < innerHeight && element.contains(document.elementFromPoint(x, y))
          );
        }, selector);
      const pointAt = async (selector) => {
        const box = await page.locator(selector).boundingBox();
        return [box.x + box.width / 2, box.y + box.height / 2];
      };
      assert.ok(await reachable('.mapper-actions .primary'), 'Save is in view');

      service.script('saveControlSet', { status: 428, json: {} });
      await page.mouse.click(...(await pointAt('.mapper-actions .primary')));
      await page.locator('.mapper-error').waitFor();
      assert.ok(await reachable('.mapper-error'), 'the error line is in view');

      for (let box = 1; box <= 4; box += 1) {
        const gesture = `select[aria-label="Box ${box} gesture"]`;
        // Scrolled to as a wheel would: only the toolbar's own scrolling part moves.
        await page.evaluate((css) => document.querySelector(css).scrollIntoView({ block: 'nearest' }), gesture);
        assert.ok(await reachable(gesture), `box ${box}'s gesture is in view`);
        assert.ok(await reachable('.mapper-actions .primary'), `Save stays in view beside box ${box}`);
      }
      assert.equal(
        await page.evaluate(() => document.querySelector('.mapper-toolbar').scrollTop),
        0,
        'the panel itself never scrolls',
      );

      await page.mouse.click(...(await pointAt('.mapper-actions .primary')));
      await page.waitForFunction(() => globalThis.__mapperHost.closed === 1);
      assert.equal(saves().length, 2);
    } finally {
      await page.setViewportSize({ width: 1000, height: 700 });
    }
  });

  it('shows the service failure and keeps the boxes; Cancel closes without saving', async () => {
    await openMapper();
    await drag([600, 100], [800, 200]);
    service.script('saveControlSet', { status: 428, json: {} });
    await page.getByRole('button', { name: 'Save 1 area' }).click();
    await page.locator('.mapper-error').waitFor();
    assert.equal(await page.locator('.mapper-error').textContent(), 'TERMS_ACCEPTANCE_REQUIRED');
    assert.equal(await page.locator('.mapper-actions .primary').textContent(), 'Save 1 area');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.waitForFunction(() => globalThis.__mapperHost.closed === 1);
    assert.deepEqual((await host()).emitted, []);
    assert.equal(flashcards().layouts[0].regions.length, 0);
  });
});
