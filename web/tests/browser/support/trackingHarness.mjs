// Builds the tracking test page with Vite, serves it from localhost under the page's real content
// security policy together with the vision runtime and models, makes the fake-camera clips and
// opens Debian's Chromium with one of them as its camera.
import { execFile } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { access, mkdtemp, readdir, rm, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, '../../..');
const repoRoot = path.resolve(webRoot, '..');
const sharedRoot = path.resolve(repoRoot, '..', 'shared');

export const MODELS_DIR = process.env.WRENLOW_VISION_MODELS || path.join(sharedRoot, 'vision-models');
const WASM_DIR = path.join(webRoot, 'node_modules/@mediapipe/tasks-vision/wasm');
const MAKE_CLIPS = path.join(sharedRoot, 'fixtures/make-fake-camera.sh');
const FACE_PHOTO = path.join(sharedRoot, 'fixtures/media/astronaut.png');

/** The policy every page of the program is served with. */
export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "connect-src 'self' https: http://127.0.0.1:3000",
  "img-src 'self' asset: data: blob:",
  "style-src 'self' 'unsafe-inline'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "media-src 'self' blob:",
  "worker-src 'self' blob:",
].join('; ');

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

const TRACKING_BUNDLE = 'tracking-page.js';

const pageHtml = (bundleName) => `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>vision test</title>
<script type="module" src="/${bundleName}"></script></head><body></body></html>`;

const CONTENT_TYPES = {
  '.js': 'text/javascript',
  '.y4m': 'video/x-yuv4mpeg',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.task': 'application/octet-stream',
};

const MANIFEST = JSON.stringify({ package: '@mediapipe/tasks-vision@1.0.1', models: {} }, null, 2);

/**
 * Bundles one test-page entry of this folder into `outDir` as `bundleName`, with the landmarker
 * worker under `outDir`/assets/: an ES module for a served test page, or (`iife`) a plain script
 * that a WebDriver session can run inside the real program.
 */
export async function buildVisionPage(outDir, entryFile, bundleName, { iife = false } = {}) {
  await build({
    configFile: false,
    root: webRoot,
    logLevel: 'error',
    // The vision files are served from where they are; nothing of public/ is needed.
    publicDir: false,
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: {
        entry: path.join(here, entryFile),
        formats: [iife ? 'iife' : 'es'],
        name: 'wrenlowVisionPage',
        fileName: () => bundleName,
      },
    },
  });
}

/** The tracking test page's bundle, "tracking-page.js" in `outDir`. */
export function buildTrackingPage(outDir, { iife = false } = {}) {
  return buildVisionPage(outDir, 'tracking-page-entry.ts', TRACKING_BUNDLE, { iife });
}

async function filesUnder(dir, prefix) {
  try {
    return (await readdir(dir)).map((name) => [`${prefix}/${name}`, path.join(dir, name)]);
  } catch (error) {
    if (error.code === 'ENOENT') return [];
    throw error;
  }
}

/**
 * Serves the page, its bundle (with the landmarker worker under /assets/), the given clips under
 * /clips/ and the vision folder "/wrenlow-vision" straight from the runtime package and the models
 * folder (nothing is copied). `missing` names paths to answer 404.
 */
async function startPageServer(bundleDir, bundleName, missing, clips = []) {
  const files = new Map([
    [`/${bundleName}`, path.join(bundleDir, bundleName)],
    ...(await filesUnder(path.join(bundleDir, 'assets'), '/assets')),
    ...clips.map((clip) => [`/clips/${path.basename(clip)}`, clip]),
    ['/wrenlow-vision/models/face_landmarker.task', path.join(MODELS_DIR, 'face_landmarker.task')],
    ['/wrenlow-vision/models/hand_landmarker.task', path.join(MODELS_DIR, 'hand_landmarker.task')],
  ]);
  for (const name of ['vision_wasm_internal', 'vision_wasm_nosimd_internal']) {
    for (const ext of ['.js', '.wasm'])
      files.set(`/wrenlow-vision/wasm/${name}${ext}`, path.join(WASM_DIR, name + ext));
  }
  const requests = [];
  const server = createServer(async (request, response) => {
    const pathname = new URL(request.url ?? '/', 'http://page').pathname;
    requests.push(pathname);
    if (missing.has(pathname)) return response.writeHead(404).end();
    if (pathname === '/') {
      return response
        .writeHead(200, { 'content-type': 'text/html', 'content-security-policy': CONTENT_SECURITY_POLICY })
        .end(pageHtml(bundleName));
    }
    if (pathname === '/wrenlow-vision/asset-manifest.json') {
      return response.writeHead(200, { 'content-type': 'application/json' }).end(MANIFEST);
    }
    const file = files.get(pathname);
    if (!file) return response.writeHead(404).end();
    const { size } = await stat(file);
    response.writeHead(200, {
      'content-type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
      'content-length': size,
    });
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, requests, origin: `http://127.0.0.1:${server.address().port}` };
}

/** Writes the two fake-camera clips of the shared fixtures into `clipDir`. */
export function makeClips(clipDir) {
  return promisify(execFile)(MAKE_CLIPS, [clipDir]);
}

/** Frames of the tilt clip: 13.5 s at 30 a second. */
export const TILT_CLIP_FRAMES = 405;

/**
 * A 13.5 s clip (640×480, 30 fps) of the shared face photo, still for 6 s, then a head tilt of
 * 0.3 rad held for 1.5 s (ramps of 0.3 s), still again, the tilt to the other side, still to the
 * end: what a user who sits down and tilts their head gives the session. The still start is long
 * enough for a loaded machine's slow first frames to learn the neutral before the first tilt: a
 * tilt held while the neutral is still being learnt can become the neutral (it is as still as a
 * resting pose), and a neutral learnt tilted never fires that tilt.
 */
async function makeShortTiltClip(file) {
  const held = (start) => `clip((t-${start})/0.3\\,0\\,1)*clip((${start}+2.1-t)/0.3\\,0\\,1)`;
  const angle = `0.3*(${held(6)}-${held(9.5)})`;
  await promisify(execFile)('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-loop',
    '1',
    '-framerate',
    '30',
    '-i',
    FACE_PHOTO,
    '-vf',
    `pad=960:720:224:104:color=0x808080,rotate='${angle}':fillcolor=0x808080,crop=640:480:160:120,format=yuv420p`,
    '-t',
    String(TILT_CLIP_FRAMES / 30),
    '-r',
    '30',
    file,
  ]);
}

/** The page bundle and the fake-camera clips, made once per process in a temporary folder. */
export async function prepareTrackingFixtures() {
  await access(path.join(MODELS_DIR, 'face_landmarker.task'));
  const work = await mkdtemp(path.join(tmpdir(), 'wrenlow-tracking-test-'));
  const bundleDir = path.join(work, 'bundle');
  const clipDir = path.join(work, 'clips');
  await Promise.all([
    buildTrackingPage(bundleDir),
    makeClips(clipDir).then(() => makeShortTiltClip(path.join(clipDir, 'face_tilts.y4m'))),
  ]);
  return {
    bundleDir,
    clips: {
      face: path.join(clipDir, 'face_move.y4m'),
      hand: path.join(clipDir, 'hand_gesture.y4m'),
      tilts: path.join(clipDir, 'face_tilts.y4m'),
    },
    dispose: () => rm(work, { recursive: true, force: true }),
  };
}

/**
 * Opens Chromium with `clip` as its camera on the served test page. `missing` holds the vision
 * paths the server answers with 404 (change it between runs). `consoleLines` collects the page's
 * console output and errors.
 */
export async function openTrackingPage(fixtures, clip) {
  const browser = await openVisionPage(fixtures.bundleDir, TRACKING_BUNDLE, clip, 'wrenlowTracking', {
    clips: Object.values(fixtures.clips),
  });
  return {
    ...browser,
    runClip: (options) => browser.page.evaluate((o) => globalThis.wrenlowTracking.runClip(o), options),
    replayClip: (options) => browser.page.evaluate((o) => globalThis.wrenlowTracking.replayClip(o), options),
  };
}

/**
 * Opens Chromium with `clip` as its camera on a served page that runs the bundle `bundleName`, and
 * waits until the bundle has installed `readyGlobal`. `clips` are also served under /clips/.
 */
export async function openVisionPage(bundleDir, bundleName, clip, readyGlobal, { clips = [] } = {}) {
  const missing = new Set();
  const pages = await startPageServer(bundleDir, bundleName, missing, clips);
  const profile = await mkdtemp(path.join(tmpdir(), 'wrenlow-tracking-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      ...CHROMIUM_ARGS,
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-video-capture=${clip}`,
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
  const response = await page.goto(`${pages.origin}/`);
  await page.waitForFunction((name) => name in globalThis, readyGlobal);
  return {
    page,
    pageHeaders: response?.headers() ?? {},
    missing,
    consoleLines,
    requests: pages.requests,
    async close() {
      await context.close();
      await new Promise((resolve) => pages.server.close(resolve));
      await rm(profile, { recursive: true, force: true });
    },
  };
}
