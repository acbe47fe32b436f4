// The calibration wizard on a real tracking session (MediaPipe runtime, stand-in models) in
// Debian's Chromium, on a fake-camera clip of the face photo that rests upright for 9 s and then
// holds a head tilt for 5 s, over and over.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { buildVisionPage, openVisionPage } from './support/trackingHarness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const FACE_PHOTO = path.resolve(here, '../../../../shared/fixtures/media/astronaut.png');
const BUNDLE = 'calibration-page.js';

/** Upright for 9 s, then rolled by 0.3 rad for 5 s; Chromium plays it in a loop. */
const CLIP_LOOP_MS = 14_000;
async function makeTiltClip(file) {
  await promisify(execFile)('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-loop',
    '1',
    '-framerate',
    '30',
    '-i',
    FACE_PHOTO,
    '-vf',
    "pad=960:720:224:104:color=0x808080,rotate='if(lt(t\\,9)\\,0\\,0.3)':fillcolor=0x808080,crop=640:480:160:120,format=yuv420p",
    '-t',
    '14',
    '-r',
    '30',
    file,
  ]);
}

describe('calibration wizard on the tilting face clip', { timeout: 660_000 }, () => {
  let work;
  let browser;
  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'wrenlow-calibration-test-'));
    const clip = path.join(work, 'face_tilt.y4m');
    // The bundle has a folder of its own: the build empties the folder it writes to.
    const bundleDir = path.join(work, 'bundle');
    await Promise.all([buildVisionPage(bundleDir, 'calibration-page-entry.ts', BUNDLE), makeTiltClip(clip)]);
    browser = await openVisionPage(bundleDir, BUNDLE, clip, 'wrenlowCalibration');
  });
  after(async () => {
    await browser?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  it('learns the neutral on real landmarks, measures the held tilt and completes with the rest skipped', async () => {
    const run = await browser.page.evaluate((options) => globalThis.wrenlowCalibration.runCalibration(options), {
      measure: ['head_tilt_left'],
      timeoutMs: 540_000,
      clipLoopMs: CLIP_LOOP_MS,
    });
    assert.deepEqual(run.errors, []);
    assert.ok(run.faceFrames / run.frames > 0.8, `face in ${run.faceFrames} of ${run.frames} frames`);
    assert.notEqual(run.neutralEndedAtFrame, null, 'the neutral phase never ended');
    assert.ok(run.neutralEndedAtFrame >= 30, `neutral ended at frame ${run.neutralEndedAtFrame}`);
    assert.deepEqual(
      run.ending,
      { type: 'finish', ending: 'skipped' },
      `stopped at step ${run.stoppedAtStep} after ${run.frames} frames in ${Math.round(run.elapsedMs)} ms: ${run.messages.slice(-5).join(' | ')}`,
    );
    assert.deepEqual(run.measured, ['head_tilt_left']);

    const { record } = run;
    assert.equal(record.neutralProfile.sampleCount, 30);
    assert.ok(record.calibratedGestures.head_tilt_left.confidence >= 0.46);
    assert.ok(record.gestureThresholds.head_tilt_left >= 0.028);
    assert.ok(record.calibratedGestures.head_tilt_left.measuredValue > 0.1, JSON.stringify(record.calibratedGestures));
    assert.equal(Object.keys(record.skippedGestures).length, 31);
    assert.ok(record.completedAt);
    assert.notEqual(record.quality, 'UNRATED');
    assert.equal(run.state.message, 'Calibration complete · 1 measured · 31 skipped.');
    assert.ok(run.messages.includes('Tilt head left detected — hold that position.'));
  });
});
