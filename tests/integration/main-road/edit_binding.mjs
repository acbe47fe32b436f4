// Usage: node edit_binding.mjs WEB_DIR SERVICE_URL PROFILE_ID GESTURE_TITLE KEYS
// Edits one binding of a Control Set on the service's /controls page in Debian's Chromium, as the
// user does after "Manage Control Sets": opens the Control Set, presses Edit on the gesture, types
// the keys of its first action, switches it on and saves. Prints the page's notice; exits 1 with
// the reason when any step fails.
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [webDir, serviceUrl, profileId, gestureTitle, keys] = process.argv.slice(2);
if (!keys) {
  console.error('usage: edit_binding.mjs WEB_DIR SERVICE_URL PROFILE_ID GESTURE_TITLE KEYS');
  process.exit(2);
}
// playwright-core is the page's development dependency: resolve it from there.
const { chromium } = createRequire(path.join(webDir, 'package.json'))('playwright-core');

const profile = await mkdtemp(path.join(tmpdir(), 'wrenlow-edit-binding-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
});
let status = 0;
try {
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(60_000);
  await page.goto(`${serviceUrl}/controls?profile=${encodeURIComponent(profileId)}`);
  await page.getByRole('link', { name: `Edit ${gestureTitle}`, exact: true }).click();
  await page.getByLabel('Keys pressed together').first().fill(keys);
  await page.getByRole('checkbox', { name: /^On:/ }).check();
  await page.getByRole('button', { name: 'Save binding' }).last().click();
  const notice = page.getByRole('status');
  await notice.waitFor();
  console.log(await notice.textContent());
} catch (error) {
  console.error(`editing ${gestureTitle} on /controls failed: ${error instanceof Error ? error.message : String(error)}`);
  status = 1;
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
}
process.exit(status);
