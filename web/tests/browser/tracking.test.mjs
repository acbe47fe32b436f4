// The tracking session with the real MediaPipe runtime and the stand-in models, in Debian's
// Chromium under the page's content security policy, on fake-camera clips of a face and a hand.
// The session runs its landmarkers in workers; the earlier session, with every detection on the
// page's thread, is the reference for the engine's results.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { TILT_CLIP_FRAMES, openTrackingPage, prepareTrackingFixtures } from './support/trackingHarness.mjs';

const RUNTIME_FAILED =
  'Wrenlow tracking engine could not start its local MediaPipe runtime. Reinstall or update Wrenlow if this continues. (';
const ASSETS_MISSING =
  'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.';

/** Console lines that would mean the policy blocked something the runtime needs. */
/** Enough frames that a slow first detection or a busy machine does not decide a presence ratio. */
const ENOUGH_FRAMES = 40;

/** The gestures the tilt clip holds, in its order; only they are enabled on it. */
const TILTS = ['head_tilt_left', 'head_tilt_right'];

const policyViolations = (lines) => lines.filter((line) => /Content Security Policy|Refused to/i.test(line));

let fixtures;

before(async () => {
  fixtures = await prepareTrackingFixtures();
});

after(async () => {
  await fixtures?.dispose();
});

describe('tracking session on the face clip', { timeout: 1_800_000 }, () => {
  let browser;
  before(async () => {
    browser = await openTrackingPage(fixtures, fixtures.clips.face);
  });
  after(async () => {
    await browser?.close();
  });

  it('serves the page under the policy, which blocks inline scripts', async () => {
    assert.match(browser.pageHeaders['content-security-policy'], /script-src 'self' 'wasm-unsafe-eval'/);
    const inlineRan = await browser.page.evaluate(async () => {
      const script = document.createElement('script');
      script.textContent = 'globalThis.inlineRan = true';
      document.head.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return globalThis.inlineRan === true;
    });
    assert.equal(inlineRan, false);
  });

  it('finds the face in most frames on the CPU fallback, with a measured rate, and releases the camera', async () => {
    const consoleBefore = browser.consoleLines.length;
    const requestsBefore = browser.requests.length;
    // Ends once 40 frames were processed and 20 had a face; the limit only matters when it never comes.
    const run = await browser.runClip({
      durationMs: 120_000,
      refuseGpu: true,
      until: { frames: ENOUGH_FRAMES, faceFrames: 20 },
    });
    assert.equal(run.initialized, true, run.initError);
    assert.equal(run.reached, true, `face in ${run.faceFrames} of ${run.frames} frames`);
    assert.deepEqual(run.diagnostics, [{ faceDelegate: 'CPU', handDelegate: 'CPU' }]);
    assert.deepEqual(run.errors, []);
    assert.ok(run.frames >= ENOUGH_FRAMES, `only ${run.frames} frames processed`);
    assert.ok(
      run.faceFrames / run.frames > 0.6,
      `face in ${run.faceFrames} of ${run.frames} frames: ${run.facePattern} gaps ${run.frameGapsMs}`,
    );
    assert.ok(run.lastFps > 0);
    assert.equal(run.timestampsIncrease, true);
    // Every face detection gives a snapshot, but the one still under way at the stop.
    assert.ok(
      [0, 1].includes(run.faceDetections - run.frames),
      `${run.faceDetections} detections, ${run.frames} snapshots`,
    );
    assert.equal(run.snapshotsAfterStop, 0);
    assert.deepEqual([...new Set(run.tracksAfterClose)], ['ended']);
    assert.match(run.camera.key, /^cam_[A-Za-z0-9_-]{32}$/);
    assert.ok(run.cameras.some((camera) => camera.deviceId === run.camera.deviceId));
    assert.deepEqual(policyViolations(browser.consoleLines.slice(consoleBefore)), []);
    assert.deepEqual(run.policyViolations, []);
    // One worker per landmarker, each loading the runtime and its model from the vision folder.
    assert.deepEqual(run.placement, { face: 'worker', hand: 'worker' });
    const requests = browser.requests.slice(requestsBefore);
    assert.equal(requests.filter((p) => /^\/assets\/landmarkerWorker-[\w-]+\.js$/.test(p)).length, 2);
    assert.equal(requests.filter((p) => p === '/wrenlow-vision/wasm/vision_wasm_internal.wasm').length, 2);
  });

  it('gives the same engine results as the session on the page thread, frame by frame', async () => {
    // The tilt clip at fixed times: the baseline forms while the face is still, then both tilts fire.
    const replay = (session) =>
      browser.replayClip({ session, clipUrl: '/clips/face_tilts.y4m', stepMs: 34, engine: { enabledGestures: TILTS } });
    const before = await replay('main-thread');
    const after = await replay('workers');
    for (const run of [before, after]) {
      assert.deepEqual(run.errors, []);
      assert.equal(run.snapshots, TILT_CLIP_FRAMES);
    }
    assert.deepEqual(
      before.fired.map(({ key }) => key),
      TILTS,
      JSON.stringify(before.fired),
    );
    assert.deepEqual(after.fired, before.fired);
    assert.equal(after.baselineReadyAtMs, before.baselineReadyAtMs);
    assert.deepEqual(after.timestamps, before.timestamps);
    assert.equal(after.facePresent, before.facePresent);
  });

  it('fails with the assets-missing text before loading any runtime file when the manifest is absent', async () => {
    const requestsBefore = browser.requests.length;
    // A path of its own: the manifest fetched before sits in the cache, which force-cache reuses.
    const assets = {
      wasmRoot: '/wrenlow-vision/wasm',
      faceModelUrl: '/wrenlow-vision/models/face_landmarker.task',
      handModelUrl: '/wrenlow-vision/models/hand_landmarker.task',
      manifestUrl: '/wrenlow-vision/not-installed/asset-manifest.json',
    };
    const run = await browser.runClip({ durationMs: 0, assets });
    assert.equal(run.initialized, false);
    assert.equal(run.initError, ASSETS_MISSING);
    assert.deepEqual(
      browser.requests.slice(requestsBefore).filter((p) => p.startsWith('/wrenlow-vision/wasm/')),
      [],
    );
    assert.deepEqual([...new Set(run.tracksAfterClose)], ['ended']);
  });

  it('fails with the runtime text and the cause when a model is missing', async () => {
    browser.missing.clear();
    browser.missing.add('/wrenlow-vision/models/face_landmarker.task');
    const run = await browser.runClip({ durationMs: 0, refuseGpu: true });
    browser.missing.clear();
    assert.equal(run.initialized, false);
    assert.ok(run.initError.startsWith(RUNTIME_FAILED), run.initError);
    assert.ok(run.initError.endsWith(')'));
    assert.match(run.initError, /face_landmarker\.task/);
    assert.deepEqual(run.diagnostics, []);
    assert.deepEqual([...new Set(run.tracksAfterClose)], ['ended']);
  });
});

describe('tracking session on the tilt clip', { timeout: 600_000 }, () => {
  let browser;
  before(async () => {
    browser = await openTrackingPage(fixtures, fixtures.clips.tilts);
  });
  after(async () => {
    await browser?.close();
  });

  it('learns the baseline while the face is still and fires both held tilts', async () => {
    // The clip starts with tracking; it loops, so a machine too slow for the first pass gets the
    // next ones. The run ends as soon as both tilts have fired; the hand is tracked all along.
    const run = await browser.runClip({
      durationMs: 150_000,
      refuseGpu: true,
      cameraAfterInitialize: true,
      forceHandTracking: true,
      engine: { enabledGestures: TILTS },
      until: { baselineReady: true, fired: TILTS },
    });
    assert.equal(run.initialized, true, run.initError);
    assert.deepEqual(run.errors, []);
    assert.equal(
      run.reached,
      true,
      `baseline ready ${run.baselineReady} (${JSON.stringify(run.baselineStory)}), fired ${JSON.stringify(run.fired)}`,
    );
    assert.ok(run.firstFaceToBaselineMs > 0);
    assert.ok(run.handDetections > 0);
    assert.deepEqual(run.placement, { face: 'worker', hand: 'worker' });
  });
});

describe('tracking session on the hand clip', { timeout: 900_000 }, () => {
  let browser;
  before(async () => {
    browser = await openTrackingPage(fixtures, fixtures.clips.hand);
  });
  after(async () => {
    await browser?.close();
  });

  it('finds the hand in most frames and feeds it to the engine', async () => {
    const run = await browser.runClip({
      durationMs: 120_000,
      refuseGpu: true,
      until: { frames: ENOUGH_FRAMES, handFrames: 10 },
    });
    assert.equal(run.initialized, true, run.initError);
    assert.deepEqual(run.errors, []);
    assert.equal(run.reached, true, `hand in ${run.handFrames} of ${run.frames} frames`);
    assert.ok(run.frames >= ENOUGH_FRAMES, `only ${run.frames} frames processed`);
    assert.ok(run.handDetections > 0);
    assert.ok(run.handFrames / run.frames > 0.6, `hand in ${run.handFrames} of ${run.frames} frames`);
    assert.deepEqual([...new Set(run.tracksAfterClose)], ['ended']);
  });

  it('runs no hand landmarker while only face gestures are enabled', async () => {
    const run = await browser.runClip({
      durationMs: 120_000,
      refuseGpu: true,
      engine: { enabledGestures: ['smile', 'head_left'] },
      until: { frames: 10 },
    });
    assert.equal(run.initialized, true, run.initError);
    assert.ok(run.frames >= 10);
    assert.equal(run.handDetections, 0);
    assert.equal(run.handFrames, 0);
  });
});
