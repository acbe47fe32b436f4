// Builds the screen mapper for the browser, serves it from a localhost origin of its own beside
// the stand-in web service, and opens Debian's Chromium on a mapper page address.
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build, runnerImport } from 'vite';
import { CHROMIUM_ARGS } from './service-harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, '../../..');

function pageHtml(styleSheets) {
  const links = styleSheets.map((name) => `<link rel="stylesheet" href="/bundle/${name}">`).join('');
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>mapper test</title>${links}
<script src="/service-fake-host.js"></script><script src="/mapper-fake-host.js"></script>
<script type="module" src="/bundle/mapper-page.js"></script></head><body style="background:#fff"></body></html>`;
}

/** Serves the test page, the two fake-host scripts and the bundle's files (read when asked for). */
async function startPageServer(bundleDir) {
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url ?? '/', 'http://page');
    try {
      if (pathname === '/') {
        const styleSheets = (await readdir(bundleDir)).filter((name) => name.endsWith('.css'));
        return response.writeHead(200, { 'content-type': 'text/html' }).end(pageHtml(styleSheets));
      }
      if (pathname === '/service-fake-host.js' || pathname === '/mapper-fake-host.js') {
        return response
          .writeHead(200, { 'content-type': 'text/javascript' })
          .end(await readFile(path.join(here, pathname)));
      }
      const name = pathname.startsWith('/bundle/') ? path.basename(pathname) : '';
      if (name) {
        const type = name.endsWith('.css') ? 'text/css' : 'text/javascript';
        return response.writeHead(200, { 'content-type': type }).end(await readFile(path.join(bundleDir, name)));
      }
    } catch {
      // Falls through to 404.
    }
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

async function buildMapperPage(outDir, serviceUrl) {
  await build({
    configFile: false,
    root: webRoot,
    logLevel: 'error',
    mode: 'production',
    oxc: { jsx: { runtime: 'automatic', development: false } },
    // React reads process.env.NODE_ENV, which a library build leaves in place.
    define: {
      'import.meta.env.VITE_SERVICE_BASE_URL': JSON.stringify(serviceUrl),
      'process.env.NODE_ENV': '"production"',
    },
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      cssCodeSplit: false,
      lib: { entry: path.join(here, 'mapper-page-entry.tsx'), formats: ['es'], fileName: () => 'mapper-page.js' },
    },
  });
}

/** Everything a mapper browser test needs; `open(query)` loads a mapper page address. */
export async function openMapperHarness() {
  const work = await mkdtemp(path.join(tmpdir(), 'wrenlow-mapper-test-'));
  const bundleDir = path.join(work, 'bundle');
  const pages = await startPageServer(bundleDir);
  const { module } = await runnerImport(path.join(webRoot, 'dev-service/server.ts'), {
    configFile: false,
    logLevel: 'error',
  });
  const service = await module.startDevService({ port: 0, allowedOrigins: [pages.origin] });
  await buildMapperPage(bundleDir, service.url);

  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1000, height: 700 },
  });
  const page = context.pages()[0] ?? (await context.newPage());

  return {
    page,
    service,
    /** Loads the mapper page with this query, a controller token in place, and mounts it. */
    async open(query) {
      await page.goto(`${pages.origin}/${query}`);
      await page.waitForFunction(() => 'wrenlow' in globalThis);
      const token = service.issueToken('mapper-installation');
      await page.evaluate(async (t) => {
        await globalThis.wrenlow.settings.writeSetting('controllerToken', t);
        globalThis.wrenlow.mount();
      }, token);
    },
    async close() {
      await context.close();
      await service.close();
      await new Promise((resolve) => pages.server.close(resolve));
      await rm(work, { recursive: true, force: true });
    },
  };
}
