// Fills public/wrenlow-vision/ with what the tracking engine loads at run time: the MediaPipe
// Tasks Vision runtime pairs, the two models, their manifest, a README and the licence notices.
// The folder is generated (git-ignored); run `npm run prepare-vision`, or let `npm run build` do it.
//
// Models come from the folder named by WRENLOW_VISION_MODELS (default: <repo>/../shared/vision-models).
// Work is skipped when the outputs are up to date: copies keep their source's size and time,
// text files are only rewritten when their content changes, and the manifest keeps its
// "generatedAt" as long as the models it describes are the same files.

import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const VISION_PACKAGE = '@mediapipe/tasks-vision';
export const VISION_PACKAGE_VERSION = '1.0.1';

export const RUNTIME_FILES = [
  'vision_wasm_internal.js',
  'vision_wasm_internal.wasm',
  'vision_wasm_nosimd_internal.js',
  'vision_wasm_nosimd_internal.wasm',
  'vision_wasm_module_internal.js',
  'vision_wasm_module_internal.wasm',
];

// The official models' public addresses on MediaPipe's model storage; recorded, never fetched.
export const MODEL_SOURCES = {
  'face_landmarker.task':
    'https://storage.googleapis.com/mediapipe-models/face_landmarker/face_landmarker/float16/1/face_landmarker.task',
  'hand_landmarker.task':
    'https://storage.googleapis.com/mediapipe-models/hand_landmarker/hand_landmarker/float16/1/hand_landmarker.task',
};

const LICENSE_FILE = 'licenses/MEDIAPIPE_APACHE_2.0.txt';
const SYSTEM_APACHE_LICENSE = '/usr/share/common-licenses/Apache-2.0';

const README = `# Wrenlow vision assets

The files in this folder (runtime, models, manifest and notices) are produced by the front end's
asset-preparation step (\`npm run prepare-vision\`) and are not kept with the sources.
`;

const NOTICES = `Third-party notices

This product includes MediaPipe Tasks Vision runtime assets (${VISION_PACKAGE} ${VISION_PACKAGE_VERSION})
and MediaPipe models, licensed under the Apache License, Version 2.0.
See ${LICENSE_FILE} for the licence text.

Copyright The MediaPipe Authors.

Wrenlow is an independent product; it is not affiliated with, sponsored or endorsed by Google.
`;

export class VisionAssetError extends Error {}

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, '..');

export function defaultPaths(env = process.env) {
  const repo = path.resolve(webRoot, '..');
  return {
    packageDir: path.join(webRoot, 'node_modules', '@mediapipe', 'tasks-vision'),
    modelsDir: env.WRENLOW_VISION_MODELS || path.resolve(repo, '..', 'shared', 'vision-models'),
    outDir: path.join(webRoot, 'public', 'wrenlow-vision'),
    licenseFallback: SYSTEM_APACHE_LICENSE,
  };
}

async function statOrNull(file) {
  try {
    return await fs.stat(file);
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
}

async function sha256File(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

/** Copies unless the target already has the source's size and modification time. */
async function copyIfChanged(from, to, changed) {
  const source = await fs.stat(from);
  const target = await statOrNull(to);
  // Times survive utimes only to about a millisecond.
  if (target && target.size === source.size && Math.abs(target.mtimeMs - source.mtimeMs) < 2) return;
  await fs.mkdir(path.dirname(to), { recursive: true });
  const temporary = `${to}.tmp`;
  await fs.copyFile(from, temporary);
  await fs.utimes(temporary, source.atimeMs / 1000, source.mtimeMs / 1000);
  await fs.rename(temporary, to);
  changed.push(to);
}

async function writeIfChanged(file, text, changed) {
  const current = await fs.readFile(file, 'utf8').catch((error) => {
    if (error.code === 'ENOENT') return null;
    throw error;
  });
  if (current === text) return;
  await fs.mkdir(path.dirname(file), { recursive: true });
  await fs.writeFile(`${file}.tmp`, text);
  await fs.rename(`${file}.tmp`, file);
  changed.push(file);
}

async function readPackageVersion(packageDir) {
  const text = await fs.readFile(path.join(packageDir, 'package.json'), 'utf8').catch(() => null);
  if (text === null) {
    throw new VisionAssetError(`${VISION_PACKAGE} is not installed in ${packageDir}; run npm ci in web/.`);
  }
  const { version } = JSON.parse(text);
  if (version !== VISION_PACKAGE_VERSION) {
    throw new VisionAssetError(
      `${VISION_PACKAGE} ${version} is installed, but the vision runtime must come from ${VISION_PACKAGE_VERSION}.`,
    );
  }
}

async function findLicense(packageDir, fallback) {
  for (const name of ['LICENSE', 'LICENSE.txt', 'LICENSE.md']) {
    const file = path.join(packageDir, name);
    if (await statOrNull(file)) return file;
  }
  if (await statOrNull(fallback)) return fallback;
  throw new VisionAssetError(
    `No Apache 2.0 licence text found: ${VISION_PACKAGE} ships none and ${fallback} is missing.`,
  );
}

async function removeStrays(outDir, expected) {
  const entries = await fs.readdir(outDir, { recursive: true, withFileTypes: true });
  for (const entry of entries) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    if (!expected.has(path.relative(outDir, file))) await fs.rm(file);
  }
}

/**
 * Prepares the vision folder. Returns { changed: [files written], manifest }.
 * Throws VisionAssetError with a user-facing text when an input is missing.
 */
export async function prepareVisionAssets({ packageDir, modelsDir, outDir, licenseFallback, now = () => new Date() }) {
  await readPackageVersion(packageDir);

  const models = {};
  for (const name of Object.keys(MODEL_SOURCES)) {
    const file = path.join(modelsDir, name);
    const stat = await statOrNull(file);
    if (!stat || !stat.isFile()) {
      throw new VisionAssetError(
        `The vision model ${name} is missing from ${modelsDir}. Put the MediaPipe model there ` +
          `(official file: ${MODEL_SOURCES[name]}) or set WRENLOW_VISION_MODELS to the folder that holds it.`,
      );
    }
    models[name] = { file, bytes: stat.size, sha256: await sha256File(file) };
  }

  const changed = [];
  await fs.mkdir(outDir, { recursive: true });
  for (const name of RUNTIME_FILES) {
    const from = path.join(packageDir, 'wasm', name);
    if (!(await statOrNull(from))) {
      throw new VisionAssetError(
        `The vision runtime file ${name} is missing from ${path.dirname(from)}; run npm ci in web/.`,
      );
    }
    await copyIfChanged(from, path.join(outDir, 'wasm', name), changed);
  }
  for (const [name, model] of Object.entries(models)) {
    await copyIfChanged(model.file, path.join(outDir, 'models', name), changed);
  }

  const manifestFile = path.join(outDir, 'asset-manifest.json');
  const modelRecords = Object.fromEntries(
    Object.entries(models).map(([name, m]) => [
      name,
      { source: MODEL_SOURCES[name], bytes: m.bytes, sha256: m.sha256 },
    ]),
  );
  const packageName = `${VISION_PACKAGE}@${VISION_PACKAGE_VERSION}`;
  let generatedAt = now().toISOString();
  const previous = await fs
    .readFile(manifestFile, 'utf8')
    .then((text) => JSON.parse(text))
    .catch(() => null);
  if (
    previous &&
    typeof previous.generatedAt === 'string' &&
    previous.package === packageName &&
    JSON.stringify(previous.models) === JSON.stringify(modelRecords)
  ) {
    generatedAt = previous.generatedAt;
  }
  const manifest = { package: packageName, generatedAt, models: modelRecords };
  await writeIfChanged(manifestFile, `${JSON.stringify(manifest, null, 2)}\n`, changed);

  await writeIfChanged(path.join(outDir, 'README.md'), README, changed);
  await writeIfChanged(path.join(outDir, 'THIRD_PARTY_NOTICES.txt'), NOTICES, changed);
  const license = await fs.readFile(await findLicense(packageDir, licenseFallback), 'utf8');
  await writeIfChanged(path.join(outDir, LICENSE_FILE), license, changed);

  const expected = new Set([
    'asset-manifest.json',
    'README.md',
    'THIRD_PARTY_NOTICES.txt',
    LICENSE_FILE,
    ...RUNTIME_FILES.map((name) => path.join('wasm', name)),
    ...Object.keys(models).map((name) => path.join('models', name)),
  ]);
  await removeStrays(outDir, expected);
  return { changed, manifest };
}

async function main() {
  const paths = defaultPaths();
  try {
    const { changed } = await prepareVisionAssets(paths);
    const where = path.relative(process.cwd(), paths.outDir) || paths.outDir;
    console.log(
      changed.length === 0
        ? `vision assets in ${where} are up to date`
        : `vision assets: ${changed.length} files written to ${where}`,
    );
  } catch (error) {
    if (error instanceof VisionAssetError) {
      console.error(`prepare-vision: ${error.message}`);
      process.exit(1);
    }
    throw error;
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await main();
}
