import { defineConfig } from 'vitest/config';

// Unit tests of the page's logic run in Node; tests/browser/ holds the browser tests (node --test).
export default defineConfig({
  test: {
    include: [
      '{shell,controller,mapper,tracking,calibration,service,controls}/**/*.test.{ts,tsx}',
      'dev-service/**/*.test.ts',
      'scripts/**/*.test.mjs',
    ],
    environment: 'node',
    // A bound, not a wait: the generated-input and scenario tests take several seconds each on a
    // machine shared by many builds, far past Vitest's default of 5 s.
    testTimeout: 60_000,
    benchmark: { include: ['**/*.bench.ts'] },
  },
});
