import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { learningBaseline, readyBaseline } from '../tracking/testing/snapshots';
import {
  CALIBRATION_GESTURE_ORDER,
  countCalibratedGestures,
  countSkippedGestures,
  isCalibrationComplete,
  isGestureCalibrated,
} from './calibrationProfile';
import { CALIBRATION_STEPS } from './calibrationSteps';
import { CAMERA } from './testing/fixtures';
import { ScriptedRun, gestureFrame } from './testing/wizardScript';
import { IDLE_WIZARD, WIZARD_TEXT, beginWizard, endWizard, wizardSkipStep } from './wizardMachine';
import { dockView } from './wizardProgress';

const NOW = '2026-12-14T17:40:00.000Z';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
});

const stepIndex = (key: string) => CALIBRATION_STEPS.findIndex((step) => step.key === key);

/** A run that skipped its way to the step of `key`, sampling it now. */
function runAt(key: string, run = new ScriptedRun().throughNeutral()): ScriptedRun {
  while (run.currentKey() !== key) run.skipAndCentre();
  return run;
}

describe('neutral phase', () => {
  it('counts the baseline samples, tells the user whether a face is seen, and hands over once the baseline is ready', () => {
    const run = new ScriptedRun();
    run.feed({ baseline: learningBaseline(5) });
    expect(run.state).toMatchObject({
      neutralPhase: true,
      neutralSamplesShown: 5,
      calibrationMessage: WIZARD_TEXT.neutral,
    });
    expect(run.statusTexts.at(-1)).toBe(WIZARD_TEXT.neutralStatus);

    run.feed({ facePresent: false, baseline: learningBaseline(5) });
    expect(run.state.calibrationMessage).toBe(WIZARD_TEXT.noFace);
    expect(run.statusTexts.at(-1)).toBe(WIZARD_TEXT.noFaceStatus);

    run.feed({ baseline: learningBaseline(29) });
    expect(run.applied).toBe(0);

    // The handover frame shows a clear left gaze, yet it only ends the neutral phase.
    run.feed({
      ...gestureFrame('eye_left', 0.06),
      baseline: readyBaseline({ samples: 30, eyeXNoise: 0.002, trackingQuality: 0.7 }),
    });
    expect(run.state).toMatchObject({
      neutralPhase: false,
      neutralSamplesShown: 30,
      calibrationStep: 0,
      stepCount: 0,
      stepSamples: [],
      calibrationMessage: 'Look left with your eyes only.',
    });
    expect(run.record.neutralProfile).toMatchObject({ eyeXNoise: 0.002, trackingQuality: 0.7, sampleCount: 30 });
    expect(run.record.camera).toEqual(CAMERA);

    run.feed(gestureFrame('eye_left', 0.06));
    expect(run.state.stepCount).toBe(1);
  });

  it('comes back when the baseline is lost mid-run and then resumes the same step', () => {
    const run = runAt('eye_down');
    run.feed(gestureFrame('eye_down', 0.05), 3);
    run.feed({ baseline: learningBaseline(3) });
    expect(run.state).toMatchObject({ neutralPhase: true, calibrationStep: stepIndex('eye_down') });
    run.feed();
    expect(run.state).toMatchObject({ neutralPhase: false, calibrationStep: stepIndex('eye_down') });
    expect(run.state.calibrationMessage).toBe('Look down with your eyes only.');
  });
});

describe('status line', () => {
  it('follows the run: the neutral phase, each step by number and name, and the way back to centre', () => {
    const run = new ScriptedRun();
    run.feed({ baseline: learningBaseline(5) });
    expect(run.statusTexts.at(-1)).toBe(WIZARD_TEXT.neutralStatus);
    run.feed();
    expect(run.statusTexts.at(-1)).toBe('Calibration step 1 of 32 — Eyes left');
    run.skip();
    expect(run.statusTexts.at(-1)).toBe('Calibration — return to centre');
    run.centre();
    expect(run.statusTexts.at(-1)).toBe('Calibration step 2 of 32 — Eyes right');
    runAt('smile', run).measure(0.8);
    expect(run.statusTexts.at(-1)).toBe('Calibration — return to centre');
    // The baseline lost on the way back: the neutral line, then the way back again.
    run.feed({ baseline: learningBaseline(3) });
    expect(run.statusTexts.at(-1)).toBe(WIZARD_TEXT.neutralStatus);
    run.feed();
    expect(run.statusTexts.at(-1)).toBe('Calibration — return to centre');
    run.centre();
    expect(run.statusTexts.at(-1)).toBe(`Calibration step ${stepIndex('brow_raise') + 1} of 32 — Raise eyebrows`);
    // Lost and found again while sampling: the step's own line comes back.
    run.feed({ baseline: learningBaseline(3) }).feed();
    expect(run.statusTexts.at(-1)).toBe(`Calibration step ${stepIndex('brow_raise') + 1} of 32 — Raise eyebrows`);
  });
});

describe('sampling', () => {
  it('keeps the samples over three refused frames and drops them on the fourth in a row', () => {
    const run = runAt('smile');
    run.feed(gestureFrame('smile', 0.8), 3);
    run.feed({ smile: 0.1 }, 3);
    expect(run.state).toMatchObject({
      stepCount: 3,
      invalidStreak: 3,
      calibrationMessage: 'Make the gesture more clearly.',
    });
    run.feed(gestureFrame('smile', 0.8));
    expect(run.state).toMatchObject({ stepCount: 4, invalidStreak: 0 });

    run.feed({ smile: 0.1 }, 4);
    expect(run.state).toMatchObject({ stepCount: 0, stepSamples: [], invalidStreak: 0 });
  });

  it('drops a face step’s samples when the face is lost for one frame', () => {
    const run = runAt('mouth_open');
    run.feed(gestureFrame('mouth_open', 0.7), 6);
    run.feed({ facePresent: false });
    expect(run.state).toMatchObject({ stepCount: 0, stepSamples: [] });
    expect(run.state.calibrationMessage).toBe('Keep your face clearly visible to the camera.');
  });

  it('keeps collecting a hand step without a face while the hand sample stays valid', () => {
    const run = runAt('open_palm');
    run.feed(gestureFrame('open_palm', 0.8), 3);
    run.feed({ ...gestureFrame('open_palm', 0.8), facePresent: false }, 3);
    expect(run.state.stepCount).toBe(6);
  });

  it('measures ten valid samples, reconfigures the engine and asks for the centre', () => {
    const run = runAt('smile');
    run.measure(0.8);
    expect(isGestureCalibrated(run.record, 'smile')).toBe(true);
    expect(run.state).toMatchObject({
      returningToCentre: true,
      stepCount: 0,
      measuring: false,
      calibrationMessage: WIZARD_TEXT.movementSaved,
    });
    expect(run.effects.at(-1)).toEqual({
      type: 'configureEngine',
      patch: { gestureThresholds: run.record.gestureThresholds, axisMultipliers: run.record.axisMultipliers },
    });
  });

  it('stays in the step with its message when ten samples fail the measurement', () => {
    const run = runAt('eye_down');
    // A look of 0.05 over a resting jitter of 0.02 is too close to the jitter (2.5 < 2.7).
    const jittery = readyBaseline({ eyeYNoise: 0.02 });
    for (let i = 0; i < 10; i += 1) run.feed({ ...gestureFrame('eye_down', 0.05), baseline: jittery });
    expect(run.state).toMatchObject({
      calibrationStep: stepIndex('eye_down'),
      returningToCentre: false,
      stepCount: 0,
      stepSamples: [],
      measuring: false,
      calibrationMessage: WIZARD_TEXT.tooNoisy,
    });
    expect(isGestureCalibrated(run.record, 'eye_down')).toBe(false);
    run.measure(0.05);
    expect(isGestureCalibrated(run.record, 'eye_down')).toBe(true);
  });

  it('ignores snapshots and Skip while a measurement is being applied', () => {
    const run = runAt('smile');
    run.state = { ...run.state, measuring: true };
    const before = run.state;
    run.feed(gestureFrame('smile', 0.8)).skip();
    expect(run.state).toEqual(before);
  });

  it('ignores snapshots outside a run', () => {
    const run = new ScriptedRun();
    run.state = endWizard(run.state);
    run.feed(gestureFrame('eye_left', 0.06), 12);
    expect(run.applied).toBe(0);
    expect(run.effects).toEqual([]);
  });
});

describe('returning to centre', () => {
  it('starts the next step on the 7th centred frame in a row; one off-centre frame restarts the count', () => {
    const run = runAt('eye_up');
    run.skip();
    run.feed({}, 4);
    expect(run.state).toMatchObject({ centredFrames: 4, stepCount: 4, calibrationMessage: WIZARD_TEXT.centreDetected });
    run.feed({ headYaw: 0.09 });
    expect(run.state).toMatchObject({
      centredFrames: 0,
      stepCount: 0,
      calibrationMessage: 'Turn your head a little left.',
    });
    run.feed({}, 6);
    expect(run.state).toMatchObject({ returningToCentre: true, calibrationStep: stepIndex('eye_up') });
    run.feed();
    expect(run.state).toMatchObject({
      returningToCentre: false,
      calibrationStep: stepIndex('eye_down'),
      stepCount: 0,
      centredFrames: 0,
      calibrationMessage: 'Look down with your eyes only.',
    });
  });
});

describe('skipping', () => {
  it('acts only while a step is sampled', () => {
    const run = new ScriptedRun();
    expect(wizardSkipStep(run.state, run.record).record).toBeUndefined(); // neutral phase
    run.throughNeutral().skip();
    expect(run.state.returningToCentre).toBe(true);
    expect(wizardSkipStep(run.state, run.record).record).toBeUndefined(); // returning to centre
    expect(wizardSkipStep(IDLE_WIZARD, run.record).record).toBeUndefined();
  });

  it('marks the gesture skipped and asks for the centre', () => {
    const run = new ScriptedRun().throughNeutral().skip();
    expect(run.record.skippedGestures.eye_left).toEqual({ skippedAt: NOW });
    expect(run.state.calibrationMessage).toBe('Eyes left skipped. Return to centre before the next motion.');
  });

  it('ends with "Calibration incomplete" and a stop 250 ms later when the last step is skipped with nothing measured', () => {
    const run = runAt('five_fingers');
    run.skip();
    expect(run.state).toMatchObject({
      calibrating: false,
      calibrationStep: null,
      returningToCentre: false,
      measuring: false,
    });
    expect(run.state.calibrationMessage).toBe(WIZARD_TEXT.incomplete);
    expect(run.statusTexts.at(-1)).toBe('Calibration incomplete');
    expect(run.effects.at(-1)).toEqual({ type: 'stopLater', delayMs: 250, statusText: WIZARD_TEXT.incompleteStop });
    expect(countSkippedGestures(run.record)).toBe(32);
    expect(isCalibrationComplete(run.record)).toBe(false);
  });

  it('completes with 1 measured and 31 skipped when one gesture was measured', () => {
    const run = runAt('smile');
    run.measure(0.8).centre();
    runAt('five_fingers', run).skip();
    expect(isCalibrationComplete(run.record)).toBe(true);
    expect([countCalibratedGestures(run.record), countSkippedGestures(run.record)]).toEqual([1, 31]);
    expect(run.state.calibrationMessage).toBe('Calibration complete · 1 measured · 31 skipped.');
    expect(run.statusTexts.at(-1)).toBe(WIZARD_TEXT.completeStatus);
    expect(run.effects.at(-1)).toEqual({ type: 'finish', ending: 'skipped' });
    expect(run.record.completedAt).toBe(NOW);
  });

  it('finishes with the grade when the last step is measured', () => {
    const run = runAt('five_fingers');
    run.measure(0.9);
    expect(run.state).toMatchObject({ calibrating: false, calibrationStep: null });
    expect(run.state.calibrationMessage).toBe(
      `Calibration complete · ${run.record.quality.toLowerCase()} quality. Wrenlow can now be started from the main controller.`,
    );
    expect(run.record.quality).not.toBe('UNRATED');
    expect(run.effects.at(-1)).toEqual({ type: 'finish', ending: 'measured' });
  });
});

describe('axis signs', () => {
  it('fixes a mirrored camera from the first eye step and then accepts the eye-right movement', () => {
    const run = new ScriptedRun().throughNeutral();
    // The camera reads a look to the left as a positive eyeX.
    run.measure(0.06, { mirrored: true });
    expect(run.record.axisMultipliers.eyeX).toBe(-1);
    expect(run.multipliers.eyeX).toBe(-1);
    run.centre();
    expect(run.currentKey()).toBe('eye_right');
    run.measure(0.06, { mirrored: true });
    expect(isGestureCalibrated(run.record, 'eye_right')).toBe(true);
    expect(run.record.axisMultipliers.eyeX).toBe(-1);
  });

  it('samples a sign-detecting step with its axis at +1 even when -1 was configured before it', () => {
    const run = runAt('head_right', runAt('head_left'));
    // A record applied meanwhile (an account copy, an earlier run's sync) left -1 on the tilt axis.
    run.record = { ...run.record, axisMultipliers: { ...run.record.axisMultipliers, headRoll: -1 } };
    run.measure(0.2);
    expect(run.multipliers.headRoll).toBe(-1);
    run.centre();
    runAt('head_tilt_left', run);
    expect(run.multipliers.headRoll).toBe(1);
    // An ordinary camera: the tilt to the left reads negative, so the axis keeps +1.
    run.measure(0.15);
    expect(run.record.axisMultipliers.headRoll).toBe(1);
    run.centre().measure(0.15);
    expect(isGestureCalibrated(run.record, 'head_tilt_right')).toBe(true);
  });

  it('resets the axis again when a sign-detecting step resumes after the neutral phase', () => {
    const run = runAt('eye_up');
    run.multipliers.eyeY = -1;
    run.feed({ baseline: learningBaseline(2) }).feed();
    expect(run.multipliers.eyeY).toBe(1);
  });
});

describe('dock', () => {
  it('shows SETUP while the neutral position is learnt, the step while sampling and CENTRE in between', () => {
    const run = new ScriptedRun();
    run.feed({ baseline: learningBaseline(15) });
    expect(dockView(run.state, run.record)).toMatchObject({
      caption: 'SETUP',
      title: 'Look straight',
      showSkip: false,
      stepProgressPercent: 50,
      overallProgressPercent: 0,
    });
    run.feed();
    expect(dockView(run.state, run.record)).toMatchObject({
      caption: '1 OF 32',
      title: 'Eyes left',
      showSkip: true,
      stepProgressPercent: 0,
      overallProgressPercent: 0,
    });
    for (let i = 0; i < 5; i += 1) run.feed(gestureFrame('eye_left', 0.06));
    expect(dockView(run.state, run.record)).toMatchObject({ stepProgressPercent: 50, overallProgressPercent: 2 });
    run.feed(gestureFrame('eye_left', 0.06), 5).feed({}, 3);
    expect(dockView(run.state, run.record)).toMatchObject({
      caption: 'CENTRE',
      title: 'Return to centre',
      showSkip: false,
      stepProgressPercent: 43,
      overallProgressPercent: 3,
    });
  });

  it('reads 100 % overall once the record is complete', () => {
    const run = runAt('smile');
    run.measure(0.8).centre();
    runAt('five_fingers', run).skip();
    expect(dockView(run.state, run.record).overallProgressPercent).toBe(100);
  });
});

describe('run boundaries', () => {
  it('begins at step 1 in the neutral phase with the start message, whatever the previous run left', () => {
    const state = beginWizard({ ...IDLE_WIZARD, stepCount: 5, calibrationMessage: 'old', invalidStreak: 2 });
    expect(state).toMatchObject({
      calibrating: true,
      calibrationStep: 0,
      neutralPhase: true,
      stepCount: 0,
      invalidStreak: 0,
      calibrationMessage: WIZARD_TEXT.start,
    });
  });

  it('keeps the message and step count when a stop ends the run', () => {
    const state = endWizard({ ...beginWizard(IDLE_WIZARD), stepCount: 4, calibrationMessage: 'kept' });
    expect(state).toMatchObject({
      calibrating: false,
      calibrationStep: null,
      neutralPhase: false,
      stepCount: 4,
      calibrationMessage: 'kept',
    });
  });

  it('walks all 32 steps in the calibration order', () => {
    const run = new ScriptedRun().throughNeutral();
    const seen: string[] = [];
    while (run.state.calibrationStep !== null) {
      seen.push(run.currentKey());
      run.skipAndCentre();
    }
    expect(seen).toEqual([...CALIBRATION_GESTURE_ORDER]);
  });
});
