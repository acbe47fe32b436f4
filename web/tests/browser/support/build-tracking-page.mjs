// Usage: node build-tracking-page.mjs OUTDIR — writes OUTDIR/tracking-page.js, the tracking test
// page's bundle as a plain script, for the test that runs it inside the real program.
import { buildTrackingPage } from './trackingHarness.mjs';

const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: build-tracking-page.mjs OUTDIR');
  process.exit(2);
}
await buildTrackingPage(outDir, { iife: true });
