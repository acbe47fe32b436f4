// Builds the memory probe (bench/memory-probe-entry.ts) as one classic script, for
// bench/memory_probe.py to run inside the real program's page:
//   node bench/memory-probe.mjs OUT.js
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] ?? 'memory-probe.js');
await build({
  configFile: false,
  root: path.resolve(here, '..'),
  logLevel: 'error',
  build: {
    outDir: path.dirname(out),
    emptyOutDir: false,
    minify: false,
    lib: {
      entry: path.resolve(here, 'memory-probe-entry.ts'),
      formats: ['iife'],
      name: 'wrenlowMemoryProbe',
      fileName: () => path.basename(out),
    },
  },
});
