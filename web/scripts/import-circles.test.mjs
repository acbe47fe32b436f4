import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';

import { importCircles, importGraph } from './import-circles.mjs';

const SCRIPT = fileURLToPath(new URL('./import-circles.mjs', import.meta.url));
const PAGE = fileURLToPath(new URL('..', import.meta.url));

let root = null;

/** A folder of modules written from `{ 'a.ts': "import { b } from './b';", ... }`. */
function folderOf(files) {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'wrenlow-circles-'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), text);
  }
  return root;
}

function circlesOf(files) {
  const folder = folderOf(files);
  return importCircles(importGraph(folder)).map(({ modules, circle }) => ({
    modules: modules.map((file) => path.relative(folder, file)),
    circle: circle.map((file) => path.relative(folder, file)),
  }));
}

afterEach(() => {
  if (root) fs.rmSync(root, { recursive: true, force: true });
  root = null;
});

describe('importCircles', () => {
  it('finds none in a graph that only goes down, packages and shared leaves included', () => {
    expect(
      circlesOf({
        'top.ts': "import { a } from './a';\nimport { b } from './b';\nimport React from 'react';",
        'a.ts': "import { leaf } from './lib/leaf';",
        'b.ts': "import type { Leaf } from './lib/leaf';",
        'lib/leaf.ts': "export const leaf = 1;\n// import { top } from '../top';",
      }),
    ).toEqual([]);
  });

  it.each([
    ['a value import', "import { b } from './b';"],
    ['a type-only import', "import type { B } from './b';"],
    ['a re-export', "export { b } from './b';"],
    ['a dynamic import', "const load = () => import('./b');"],
  ])('counts %s as an edge of a circle', (_kind, aImportsB) => {
    expect(circlesOf({ 'a.ts': aImportsB, 'b.ts': "import { a } from './a';" })).toEqual([
      { modules: ['a.ts', 'b.ts'], circle: ['a.ts', 'b.ts', 'a.ts'] },
    ]);
  });

  it('names each circle once, with a path through it that goes back to its start', () => {
    const circles = circlesOf({
      'a.ts': "import { b } from './b';",
      'b.ts': "import { c } from './c.ts';\nimport { d } from './d';",
      'c.ts': "import { a } from './a';",
      'd.ts': "import { b } from './b';",
      'e/index.ts': "import { f } from '../f';",
      'f.tsx': "import { e } from './e';",
      'self.ts': "import { self } from './self';",
    });
    expect(circles).toEqual([
      { modules: ['a.ts', 'b.ts', 'c.ts', 'd.ts'], circle: ['a.ts', 'b.ts', 'c.ts', 'a.ts'] },
      { modules: ['e/index.ts', 'f.tsx'], circle: ['e/index.ts', 'f.tsx', 'e/index.ts'] },
      { modules: ['self.ts'], circle: ['self.ts', 'self.ts'] },
    ]);
  });
});

describe('the command', () => {
  it('prints the circles of a folder and fails', () => {
    const folder = folderOf({ 'a.ts': "import { b } from './b';", 'b.ts': "import { a } from './a';" });
    const run = spawnSync(process.execPath, [SCRIPT, folder], { encoding: 'utf8' });
    expect({ status: run.status, stdout: run.stdout }).toEqual({
      status: 1,
      stdout: 'import circle of 2 modules: a.ts, b.ts\n  for example a.ts → b.ts → a.ts\n',
    });
  });

  // The page's own modules import only downwards: a circle found here names its modules.
  it('finds no import circle in the page', () => {
    const run = spawnSync(process.execPath, [SCRIPT, PAGE], { encoding: 'utf8', cwd: PAGE });
    expect({ status: run.status, stdout: run.stdout }).toEqual({ status: 0, stdout: 'no import circle in .\n' });
  });
});
