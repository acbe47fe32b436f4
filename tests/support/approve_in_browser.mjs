// Usage: node approve_in_browser.mjs FOLDER ADDRESS_PREFIX
// Presses "Approve this computer" in the page the test's default browser (headless_chromium.sh)
// opened, through the DevTools protocol, as the signed-in user would; then closes that browser.
// Prints what the approval answered as one JSON line: {status, title, url}.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', '..', 'web', 'package.json'));
const { chromium } = require('playwright-core');

const [folder, prefix] = process.argv.slice(2);
const deadline = Date.now() + Number(process.env.APPROVE_TIMEOUT_MS ?? 120000);

async function until(what, probe) {
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Chromium writes its DevTools port into the profile once it listens.
const portFile = path.join(folder, 'profile', 'DevToolsActivePort');
const port = await until('the browser’s DevTools port', () => {
  if (!existsSync(portFile)) return undefined;
  const first = readFileSync(portFile, 'utf8').split('\n')[0];
  return /^\d+$/.test(first) ? first : undefined;
});
const browser = await until('the DevTools connection', () =>
  chromium.connectOverCDP(`http://127.0.0.1:${port}`).catch(() => undefined));
try {
  const page = await until('the approval page', () =>
    browser.contexts().flatMap((context) => context.pages()).find((candidate) => candidate.url().startsWith(prefix)));
  const button = page.getByRole('button', { name: 'Approve this computer' });
  await button.waitFor({ timeout: Math.max(1000, deadline - Date.now()) });
  const [answer] = await Promise.all([
    page.waitForResponse((response) => response.request().method() === 'POST' && response.request().resourceType() === 'document',
                         { timeout: Math.max(1000, deadline - Date.now()) }),
    button.click(),
  ]);
  await page.waitForLoadState('load');
  console.log(JSON.stringify({ status: answer.status(), title: await page.title(), url: page.url() }));
} finally {
  const session = await browser.newBrowserCDPSession();
  await session.send('Browser.close').catch(() => undefined);
}
