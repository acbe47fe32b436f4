import { createHash } from 'node:crypto';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { MODEL_SOURCES, RUNTIME_FILES, VisionAssetError, prepareVisionAssets } from './prepare-vision-assets.mjs';

// A fake package, models folder and licence in a temporary folder; sizes deliberately unlike
// the official models so that nothing can depend on those.
let root;
let paths;

async function write(file, content) {
  await fs.mkdir(path.dirname(file), { recursive: true });
  await fs.writeFile(file, content);
}

const sha256 = (content) => createHash('sha256').update(content).digest('hex');

beforeEach(async () => {
  root = await fs.mkdtemp(path.join(os.tmpdir(), 'wrenlow-vision-'));
  paths = {
    packageDir: path.join(root, 'tasks-vision'),
    modelsDir: path.join(root, 'models'),
    outDir: path.join(root, 'out'),
    licenseFallback: path.join(root, 'Apache-2.0'),
  };
  await write(path.join(paths.packageDir, 'package.json'), JSON.stringify({ version: '1.0.1' }));
  for (const name of RUNTIME_FILES) await write(path.join(paths.packageDir, 'wasm', name), `runtime ${name}`);
  await write(path.join(paths.modelsDir, 'face_landmarker.task'), 'face model bytes');
  await write(path.join(paths.modelsDir, 'hand_landmarker.task'), 'a somewhat longer hand model');
  await write(paths.licenseFallback, 'Apache License\nVersion 2.0, January 2004\n');
});

afterEach(async () => {
  await fs.rm(root, { recursive: true, force: true });
});

async function listFiles(dir) {
  const entries = await fs.readdir(dir, { recursive: true, withFileTypes: true });
  return entries
    .filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name)))
    .sort();
}

describe('prepareVisionAssets', () => {
  it('fills the folder with the runtime, the models, the manifest and the notices', async () => {
    const now = () => new Date('2025-03-04T05:06:07.089Z');
    await prepareVisionAssets({ ...paths, now });

    expect(await listFiles(paths.outDir)).toEqual(
      [
        'README.md',
        'THIRD_PARTY_NOTICES.txt',
        'asset-manifest.json',
        'licenses/MEDIAPIPE_APACHE_2.0.txt',
        'models/face_landmarker.task',
        'models/hand_landmarker.task',
        ...RUNTIME_FILES.map((n) => `wasm/${n}`),
      ].sort(),
    );
    const manifestText = await fs.readFile(path.join(paths.outDir, 'asset-manifest.json'), 'utf8');
    expect(manifestText).toMatch(/^\{\n {2}"package": /);
    expect(JSON.parse(manifestText)).toEqual({
      package: '@mediapipe/tasks-vision@1.0.1',
      generatedAt: '2025-03-04T05:06:07.089Z',
      models: {
        'face_landmarker.task': {
          source: MODEL_SOURCES['face_landmarker.task'],
          bytes: 16,
          sha256: sha256('face model bytes'),
        },
        'hand_landmarker.task': {
          source: MODEL_SOURCES['hand_landmarker.task'],
          bytes: 28,
          sha256: sha256('a somewhat longer hand model'),
        },
      },
    });
    expect(await fs.readFile(path.join(paths.outDir, 'models/hand_landmarker.task'), 'utf8')).toBe(
      'a somewhat longer hand model',
    );
    expect(await fs.readFile(path.join(paths.outDir, 'licenses/MEDIAPIPE_APACHE_2.0.txt'), 'utf8')).toContain(
      'Version 2.0',
    );
    const notices = await fs.readFile(path.join(paths.outDir, 'THIRD_PARTY_NOTICES.txt'), 'utf8');
    expect(notices).toContain('Apache License, Version 2.0');
    expect(notices).toContain('licenses/MEDIAPIPE_APACHE_2.0.txt');
  });

  it('prefers the licence text the package ships', async () => {
    await write(path.join(paths.packageDir, 'LICENSE'), 'the package licence');
    await prepareVisionAssets(paths);
    expect(await fs.readFile(path.join(paths.outDir, 'licenses/MEDIAPIPE_APACHE_2.0.txt'), 'utf8')).toBe(
      'the package licence',
    );
  });

  it('writes nothing and keeps generatedAt when the outputs are up to date', async () => {
    await prepareVisionAssets({ ...paths, now: () => new Date('2025-01-01T00:00:00.000Z') });
    const manifest = path.join(paths.outDir, 'asset-manifest.json');
    const before = (await fs.stat(manifest)).mtimeMs;

    const again = await prepareVisionAssets({ ...paths, now: () => new Date('2025-06-01T00:00:00.000Z') });

    expect(again.changed).toEqual([]);
    expect(again.manifest.generatedAt).toBe('2025-01-01T00:00:00.000Z');
    expect((await fs.stat(manifest)).mtimeMs).toBe(before);
  });

  it('refreshes the copy and the manifest when a model changes', async () => {
    await prepareVisionAssets({ ...paths, now: () => new Date('2025-01-01T00:00:00.000Z') });
    await write(path.join(paths.modelsDir, 'face_landmarker.task'), 'a retrained face model');

    const again = await prepareVisionAssets({ ...paths, now: () => new Date('2025-06-01T00:00:00.000Z') });

    expect(again.manifest.generatedAt).toBe('2025-06-01T00:00:00.000Z');
    expect(again.manifest.models['face_landmarker.task']).toMatchObject({
      bytes: 22,
      sha256: sha256('a retrained face model'),
    });
    expect(await fs.readFile(path.join(paths.outDir, 'models/face_landmarker.task'), 'utf8')).toBe(
      'a retrained face model',
    );
  });

  it('removes files that the step does not produce', async () => {
    await write(path.join(paths.outDir, 'models/old_model.task'), 'stale');
    await prepareVisionAssets(paths);
    expect(await listFiles(path.join(paths.outDir, 'models'))).toEqual([
      'face_landmarker.task',
      'hand_landmarker.task',
    ]);
  });

  it.each([
    [
      'a missing model',
      () => fs.rm(path.join(paths.modelsDir, 'hand_landmarker.task')),
      /hand_landmarker\.task is missing from .*WRENLOW_VISION_MODELS/s,
    ],
    [
      'a missing runtime file',
      () => fs.rm(path.join(paths.packageDir, 'wasm', 'vision_wasm_nosimd_internal.wasm')),
      /vision_wasm_nosimd_internal\.wasm is missing/,
    ],
    [
      'another package release',
      () => write(path.join(paths.packageDir, 'package.json'), '{"version":"1.2.3"}'),
      /1\.2\.3 is installed.*1\.0\.1/,
    ],
    ['no licence text anywhere', () => fs.rm(paths.licenseFallback), /No Apache 2\.0 licence text/],
  ])('fails with a clear text on %s', async (_name, breakInput, message) => {
    await breakInput();
    const attempt = prepareVisionAssets(paths);
    await expect(attempt).rejects.toBeInstanceOf(VisionAssetError);
    await expect(prepareVisionAssets(paths)).rejects.toThrow(message);
  });
});
