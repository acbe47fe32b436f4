import { defineConfig } from 'vitest/config';

// Unit tests of the page's logic run in Node; tests/browser/ holds the browser tests (node --test).
export default defineConfig({
  test: {
    include: ['{shell,controller,tracking,calibration,service,controls}/**/*.test.ts', 'dev-service/**/*.test.ts', 'scripts/**/*.test.mjs'],
    environment: 'node',
    benchmark: { include: ['**/*.bench.ts'] },
  },
});
