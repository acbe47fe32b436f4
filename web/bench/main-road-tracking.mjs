// Part of the main-road benchmark (bench/main_road_bench.sh), run by hand from web/:
//   node bench/main-road-tracking.mjs --script OUT.js
//       builds the tracking test page as one classic script, for the real program's web view
//   node bench/main-road-tracking.mjs --chromium CLIP.y4m [--seconds 20]
//       runs the same measurement in Debian's Chromium on the clip and prints its figures as JSON
// Both run the earlier tracking session (every detection on the page's thread) and the program's
// in turn (CPU delegate, as a web view without a usable GPU) with the head tilts only (no hand
// tracking) and with every gesture (hand tracking on).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { build } from 'vite';
import { openTrackingPage, prepareTrackingFixtures } from '../tests/browser/support/trackingHarness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: { script: { type: 'string' }, chromium: { type: 'string' }, seconds: { type: 'string', default: '20' } },
});

/** The runs both engines make, and the figures kept of each. */
export const RUNS = {
  'head tilts only': { enabledGestures: ['head_tilt_left', 'head_tilt_right'] },
  'every gesture': undefined,
};

export function figuresOf(run) {
  const seconds = run.runMs / 1000;
  return {
    delegates: `${run.diagnostics[0]?.faceDelegate}/${run.diagnostics[0]?.handDelegate}`,
    placement: run.placement,
    faceLandmarkerMsMedian: Number(run.faceDetectMedianMs.toFixed(1)),
    handLandmarkerMsMedian: Number(run.handDetectMedianMs.toFixed(1)),
    engineMsPerFrame: Number(run.replayEngineMsPerFrame.toFixed(3)),
    faceRate: Number((run.faceDetections / seconds).toFixed(1)),
    handRate: Number((run.handDetections / seconds).toFixed(1)),
    framesWithFace: `${run.faceFrames}/${run.frames}`,
    firstFaceToBaselineMs: run.firstFaceToBaselineMs,
    longestTaskMs: run.longestTaskMs,
    longestFrameGapMs: Math.round(run.longestFrameGapMs),
    fired: run.fired.map((f) => `${f.key}@${(f.atMs / 1000).toFixed(1)}s`),
  };
}

if (values.script) {
  await build({
    configFile: false,
    root: path.resolve(here, '..'),
    logLevel: 'error',
    build: {
      outDir: path.dirname(path.resolve(values.script)),
      emptyOutDir: false,
      minify: false,
      lib: {
        entry: path.resolve(here, '../tests/browser/support/tracking-page-entry.ts'),
        formats: ['iife'],
        name: 'wrenlowTrackingBench',
        fileName: () => path.basename(values.script),
      },
    },
  });
} else if (values.chromium) {
  const fixtures = await prepareTrackingFixtures();
  const figures = {};
  try {
    for (const [name, engine] of Object.entries(RUNS)) {
      const page = await openTrackingPage(fixtures, path.resolve(values.chromium));
      try {
        // The earlier session (every detection on the page's thread) and the program's, in turn.
        for (const session of ['main-thread', 'workers']) {
          const run = await page.runClip({
            session,
            durationMs: Number(values.seconds) * 1000,
            refuseGpu: true,
            cameraAfterInitialize: true,
            engine,
          });
          if (!run.initialized) throw new Error(run.initError);
          figures[`${name}, ${session}`] = figuresOf(run);
        }
      } finally {
        await page.close();
      }
    }
  } finally {
    await fixtures.dispose();
  }
  console.log(JSON.stringify(figures, null, 2));
} else {
  console.error('usage: main-road-tracking.mjs --script OUT.js | --chromium CLIP.y4m [--seconds N]');
  process.exit(2);
}
