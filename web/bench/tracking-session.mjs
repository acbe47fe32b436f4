// Benchmark, run by hand: `node bench/tracking-session.mjs [--seconds N] [--gpu]` from web/.
// Runs the real tracking session in Debian's Chromium on the two fake-camera clips (the face clip
// also with face gestures only) and reports, per run: the median face- and hand-landmarker time
// per detection, the engine's time per frame beside them (its share of the face landmarker's time
// should stay under 1 %), and the achieved face and hand rates against the session's targets.
// Without --gpu the GPU delegate is refused, as in a web view without a usable GPU; headless
// Chromium would otherwise run the "GPU" delegate on its software rasteriser.
import { loadavg } from 'node:os';
import { parseArgs } from 'node:util';
import { openTrackingPage, prepareTrackingFixtures } from '../tests/browser/support/trackingHarness.mjs';

const { values } = parseArgs({
  options: { seconds: { type: 'string', default: '10' }, gpu: { type: 'boolean', default: false } },
});
const durationMs = Number(values.seconds) * 1000;
const TARGET_FPS = 30;
const HAND_FPS = 18;

const fixed = (value, digits = 2) => Number(value).toFixed(digits);

const fixtures = await prepareTrackingFixtures();
/** metric -> clip -> value, printed with the clips as columns. */
const table = {};
try {
  const runs = [
    ['face', fixtures.clips.face, undefined],
    // The face alone: what the face rate is when no hand gesture is enabled.
    ['face, face gestures only', fixtures.clips.face, { enabledGestures: ['smile', 'head_left', 'eye_left'] }],
    ['hand', fixtures.clips.hand, undefined],
  ];
  for (const [clipName, clip, engine] of runs) {
    const browser = await openTrackingPage(fixtures, clip);
    try {
      const loadBefore = loadavg()[0];
      const run = await browser.runClip({
        durationMs,
        targetFps: TARGET_FPS,
        handFps: HAND_FPS,
        refuseGpu: !values.gpu,
        engine,
      });
      if (!run.initialized) throw new Error(run.initError);
      const seconds = run.runMs / 1000;
      const figures = {
        delegates: `${run.diagnostics[0].faceDelegate}/${run.diagnostics[0].handDelegate}`,
        'face landmarker ms (median)': fixed(run.faceDetectMedianMs),
        'hand landmarker ms (median)': fixed(run.handDetectMedianMs),
        'engine ms/frame (replay median)': fixed(run.replayEngineMsPerFrame, 3),
        'engine share of face time': `${fixed((100 * run.replayEngineMsPerFrame) / run.faceDetectMedianMs, 3)} %`,
        'choice + engine ms, live (median)': fixed(run.snapshotLagMedianMs, 1),
        'face rate /s': `${fixed(run.faceDetections / seconds, 1)} of ${TARGET_FPS}`,
        'hand rate /s': `${fixed(run.handDetections / seconds, 1)} of ${HAND_FPS}`,
        'engine fps (last)': fixed(run.lastFps, 1),
        'frames with face': `${run.faceFrames}/${run.frames}`,
        'frames with hand': `${run.handFrames}/${run.frames}`,
        'load average (1 min)': `${fixed(loadBefore, 1)} -> ${fixed(loadavg()[0], 1)}`,
      };
      for (const [metric, value] of Object.entries(figures)) (table[metric] ??= {})[clipName] = value;
    } finally {
      await browser.close();
    }
  }
} finally {
  await fixtures.dispose();
}

console.log(`tracking session, ${values.seconds} s per clip, targets ${TARGET_FPS} face / ${HAND_FPS} hand per second`);
console.table(table);
