// Benchmark, run by hand: `node bench/tracking-session.mjs [--rounds N] [--seconds S] [--gpu]
// [--clip face|tilts]` from web/. Runs the program's tracking session (landmarkers in workers) and
// the earlier session (every detection on the page's thread) in Debian's Chromium with hand
// tracking on, interleaved (earlier, program, earlier, program, ...) in one page, on the face clip
// (the face keeps turning and sliding) and on the tilt clip (a still face for 2.5 s, then a tilt to
// each side held for 1.5 s), each run starting the clip from its beginning when tracking starts,
// and reports per clip and session the median over the rounds of:
// - where a processed frame's time goes: taking the frame, face detection, hand detection (per
//   processed frame), primary choice and engine, and the rest of the frame interval (the loop's
//   waiting for the next animation frame at or after its cap);
// - the processed face and hand rates, the time from the first face frame to the baseline being
//   ready, the page's longest main-thread task while tracking (long tasks are only reported above
//   50 ms) and its longest gap between animation frames, the gestures that fired and when the
//   first one fired.
// The goals: face rate at least 2.5 times the earlier one (or at its cap), hand rate at its cap or
// at least twice the earlier one, baseline within 3 s of the first face, no task over 50 ms.
// Without --gpu the GPU delegate is refused, as in a web view without a usable GPU.
import { loadavg } from 'node:os';
import { parseArgs } from 'node:util';
import { openTrackingPage, prepareTrackingFixtures } from '../tests/browser/support/trackingHarness.mjs';

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '8' },
    gpu: { type: 'boolean', default: false },
    clip: { type: 'string', multiple: true },
  },
});
const rounds = Number(values.rounds);
const durationMs = Number(values.seconds) * 1000;
const TARGET_FPS = 30;
const HAND_FPS = 18;
const SESSIONS = ['main-thread', 'workers'];
const CLIPS = values.clip ?? ['face', 'tilts'];

const median = (list) => {
  const sorted = [...list].filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  return sorted.length === 0 ? null : sorted[Math.floor(sorted.length / 2)];
};
const fixed = (value, digits = 1) => (value === null || value === undefined ? '-' : Number(value).toFixed(digits));

/** Per processed frame: where its interval went, in ms. */
function budget(run) {
  const handPerFrame = (run.handDetectMeanMs * run.handDetections) / Math.max(1, run.frames);
  const capture = run.captureMeanMs * (1 + run.handDetections / Math.max(1, run.frames));
  // On the page's thread the earlier session waits for both detections; with workers the face
  // path is the frame, its detection and the engine, and the hand runs beside it.
  const busy =
    run.faceDetectMeanMs + run.snapshotLagMeanMs + capture + (run.session === 'main-thread' ? handPerFrame : 0);
  return {
    capture,
    face: run.faceDetectMeanMs,
    hand: handPerFrame,
    engine: run.snapshotLagMeanMs,
    waiting: Math.max(0, run.frameIntervalMeanMs - busy),
    interval: run.frameIntervalMeanMs,
  };
}

const fixtures = await prepareTrackingFixtures();
const loadBefore = loadavg()[0];
const runsByClip = {};
try {
  for (const clip of CLIPS) {
    const runs = (runsByClip[clip] = { 'main-thread': [], workers: [] });
    const browser = await openTrackingPage(fixtures, fixtures.clips[clip]);
    try {
      for (let round = 0; round < rounds; round += 1) {
        for (const session of SESSIONS) {
          const run = await browser.runClip({
            session,
            durationMs,
            targetFps: TARGET_FPS,
            handFps: HAND_FPS,
            refuseGpu: !values.gpu,
            cameraAfterInitialize: true,
          });
          if (!run.initialized) throw new Error(`${session}: ${run.initError}`);
          if (run.errors.length > 0) throw new Error(`${session}: ${run.errors.join('; ')}`);
          runs[session].push({ ...run, session });
          process.stderr.write(
            `${clip} round ${round + 1}/${rounds} ${session}: ${fixed(run.faceDetections / (run.runMs / 1000))} face/s\n`,
          );
        }
      }
    } finally {
      await browser.close();
    }
  }
} finally {
  await fixtures.dispose();
}

console.log(
  `tracking sessions with hand tracking on, ${rounds} interleaved rounds of ${values.seconds} s per clip, ` +
    `caps ${TARGET_FPS} face / ${HAND_FPS} hand per second, load average ${fixed(loadBefore)} -> ${fixed(loadavg()[0])}`,
);
for (const clip of CLIPS) report(clip, runsByClip[clip]);

function report(clip, runs) {
  const summary = {};
  const budgets = {};
  for (const session of SESSIONS) {
    const list = runs[session];
    const pick = (f) => median(list.map(f));
    const parts = list.map(budget);
    budgets[session] = Object.fromEntries(
      ['capture', 'face', 'hand', 'engine', 'waiting', 'interval'].map((key) => [
        key,
        median(parts.map((p) => p[key])),
      ]),
    );
    summary[session] = {
      delegates: `${list[0].diagnostics[0].faceDelegate}/${list[0].diagnostics[0].handDelegate}`,
      faceRate: pick((r) => r.faceDetections / (r.runMs / 1000)),
      handRate: pick((r) => r.handDetections / (r.runMs / 1000)),
      baselineMs: pick((r) => r.firstFaceToBaselineMs),
      firstFiredMs: pick((r) => r.fired[0]?.atMs),
      longestTaskMs: pick((r) => r.longestTaskMs),
      longestFrameGapMs: pick((r) => r.longestFrameGapMs),
      faceMedianMs: pick((r) => r.faceDetectMedianMs),
      handMedianMs: pick((r) => r.handDetectMedianMs),
      fired: list.map((r) => r.fired.map((f) => `${f.key}@${fixed(f.atMs / 1000)}s`).join(' ') || '-'),
    };
  }
  const [old, now] = SESSIONS.map((s) => summary[s]);
  const row = (key, digits, goal = '') => ({
    'main-thread': fixed(old[key], digits),
    workers: fixed(now[key], digits),
    goal,
  });
  console.log(`\n== ${clip} clip: where a processed frame goes (ms per processed frame, median over rounds)`);
  console.table(
    Object.fromEntries(
      [
        ['taking the frame (page thread)', 'capture'],
        ['face detection', 'face'],
        ['hand detection (per processed frame)', 'hand'],
        ['primary choice + engine', 'engine'],
        ['waiting for the next frame', 'waiting'],
        ['frame interval', 'interval'],
      ].map(([label, key]) => [label, Object.fromEntries(SESSIONS.map((s) => [s, fixed(budgets[s][key], 2)]))]),
    ),
  );
  console.log(`== ${clip} clip: rates and responsiveness (median over rounds)`);
  console.table({
    delegates: { 'main-thread': old.delegates, workers: now.delegates, goal: '' },
    'face rate /s': row(
      'faceRate',
      1,
      `>= ${fixed(Math.min(2.5 * old.faceRate, TARGET_FPS))} or cap (x${fixed(now.faceRate / old.faceRate, 2)})`,
    ),
    'hand rate /s': row(
      'handRate',
      1,
      `>= ${fixed(Math.min(2 * old.handRate, HAND_FPS))} or cap (x${fixed(now.handRate / old.handRate, 2)})`,
    ),
    'first face -> baseline ms': row('baselineMs', 0, '<= 3000'),
    'first gesture fired at ms': row('firstFiredMs', 0),
    'longest main-thread task ms': row('longestTaskMs', 0, '<= 50 (0: none over 50)'),
    'longest animation-frame gap ms': row('longestFrameGapMs', 0),
    'face detection ms (median)': row('faceMedianMs', 1),
    'hand detection ms (median)': row('handMedianMs', 1),
  });
  console.log(`== ${clip} clip: fired gestures per round (time since tracking started)`);
  console.table(Object.fromEntries(SESSIONS.map((s) => [s, summary[s].fired])));
}
