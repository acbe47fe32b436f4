// Builds the service client for the browser, serves it from a localhost origin of its own, starts
// the stand-in web service on another port and opens Debian's Chromium on the page.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build, runnerImport } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, '../../..');

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const PAGE_HTML = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>service test</title>
<script src="/service-fake-host.js"></script><script type="module" src="/service-page.js"></script></head><body></body></html>`;

/** Serves the test page and its two scripts; everything else is 404. */
async function startPageServer(bundleDir) {
  const files = {
    '/': { type: 'text/html', read: async () => PAGE_HTML },
    '/service-fake-host.js': { type: 'text/javascript', read: () => readFile(path.join(here, 'service-fake-host.js')) },
    '/service-page.js': { type: 'text/javascript', read: () => readFile(path.join(bundleDir, 'service-page.js')) },
  };
  const server = createServer(async (request, response) => {
    const file = files[new URL(request.url ?? '/', 'http://page').pathname];
    if (!file) return response.writeHead(404).end();
    response.writeHead(200, { 'content-type': file.type }).end(await file.read());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

async function buildServicePage(outDir, serviceUrl) {
  await build({
    configFile: false,
    root: webRoot,
    logLevel: 'error',
    define: { 'import.meta.env.VITE_SERVICE_BASE_URL': JSON.stringify(serviceUrl) },
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: { entry: path.join(here, 'service-page-entry.ts'), formats: ['es'], fileName: () => 'service-page.js' },
    },
  });
}

/**
 * Everything a service browser test needs. `service` is the stand-in's programmatic handle;
 * `page` has the bundle loaded with `window.wrenlow` ready.
 */
export async function openServicePage() {
  const work = await mkdtemp(path.join(tmpdir(), 'wrenlow-service-test-'));
  const bundleDir = path.join(work, 'bundle');
  const pages = await startPageServer(bundleDir);
  // The stand-in is TypeScript; Vite's module runner loads it as the start script does.
  const { module } = await runnerImport(path.join(webRoot, 'dev-service/server.ts'), {
    configFile: false,
    logLevel: 'error',
  });
  const service = await module.startDevService({ port: 0, allowedOrigins: [pages.origin] });
  await buildServicePage(bundleDir, service.url);

  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(`${pages.origin}/`);
  await page.waitForFunction(() => 'wrenlow' in globalThis);

  return {
    page,
    service,
    pageOrigin: pages.origin,
    async close() {
      await context.close();
      await service.close();
      await new Promise((resolve) => pages.server.close(resolve));
      await rm(work, { recursive: true, force: true });
    },
  };
}
