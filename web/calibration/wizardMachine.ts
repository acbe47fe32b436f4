/**
 * The calibration wizard as a pure step function. Each engine snapshot, and each press of Skip,
 * turns (wizard state, the run's record) into a new state, the record to apply when it changed,
 * the status line, and the effects the controller has to run (configure the engine, end the run).
 * Nothing here touches the session, storage, the account or a clock other than the record dates.
 */
import type { EngineConfigPatch } from '../tracking/engineConfig';
import { DEFAULT_ENGINE_CONFIG } from '../tracking/engineConfig';
import type { EngineSnapshot } from '../tracking/gestureEngine';
import type { BaselineState } from '../tracking/types';
import {
  type CalibrationProfile,
  type CameraIdentity,
  type NeutralProfile,
  countCalibratedGestures,
  countSkippedGestures,
  isCalibrationComplete,
} from './calibrationProfile';
import { CALIBRATION_STEPS, CENTRE_FRAMES, SAMPLES_PER_STEP, type CalibrationStep } from './calibrationSteps';
import { checkCentred } from './centring';
import { gestureAxis, isSignDetectingGesture } from './gestureAxes';
import { type StepSample, baselineNoiseForGesture, measureFromSamples } from './measurement';
import { recordGestureMeasurement, setNeutralProfile, skipGesture } from './recordOperations';
import { validateCalibrationSample } from './sampleValidation';

/** Samples the calibration session's baseline learns before it is ready. */
export const NEUTRAL_SAMPLE_COUNT = DEFAULT_ENGINE_CONFIG.autoCenterSamples;
/** Refused frames in a row after which the step's samples are dropped. */
export const INVALID_STREAK_LIMIT = 4;
/** Delay before the camera is released after a run that ended without any measurement. */
export const INCOMPLETE_STOP_DELAY_MS = 250;

export const INITIAL_CALIBRATION_MESSAGE = 'Calibrate this camera once before Wrenlow can be started.';

export const WIZARD_TEXT = {
  start:
    'Sit near the centre and look naturally forward. Wrenlow will lock onto the main person closest to the camera and learn your neutral position while ignoring background faces.',
  startStatus: 'Calibration — look straight',
  neutral:
    'Look naturally at the centre. Wrenlow is locking onto you and measuring your normal eye/head jitter — keep your head still and eyes open.',
  neutralStatus: 'Look straight — measuring neutral noise',
  noFace: 'No face detected. Sit near the centre and closer to the camera than anyone in the background.',
  noFaceStatus: 'Camera active — no face detected',
  centreDetected: 'Centre detected — hold still for a moment.',
  tooNoisy:
    'That movement was too noisy or too close to your normal jitter. Return to centre, then make it more clearly.',
  movementSaved: "Movement saved. Return to centre — Wrenlow will tell you which way to adjust if you're slightly off.",
  incomplete: 'At least one motion must be measured successfully. Restart calibration and complete one motion.',
  incompleteStatus: 'Calibration incomplete',
  incompleteStop: 'Calibration incomplete — measure at least one motion before Wrenlow can start',
  completeStatus: 'Calibration complete — Wrenlow ready',
  completeStop: 'Calibration complete — camera off',
  cancelledStop: 'Calibration cancelled — camera off',
  cancelledReady: 'Saved calibration is ready. Press Start Wrenlow when you want to use it.',
  cancelledRequired: 'Calibration required before Wrenlow can start.',
  returnStatus: 'Calibration — return to centre',
} as const;

/** The status line while a step is being sampled: which of the 32 it is, and what it asks for. */
export function stepStatus(index: number): string {
  return `Calibration step ${index + 1} of ${CALIBRATION_STEPS.length} — ${CALIBRATION_STEPS[index].label}`;
}

/** The wizard's fields of the controller window; see the dock for the shown ones. */
export interface WizardState {
  calibrating: boolean;
  /** Index into CALIBRATION_STEPS, or null outside a run. */
  calibrationStep: number | null;
  neutralPhase: boolean;
  returningToCentre: boolean;
  /** A measurement or skip is being applied; snapshots and Skip are ignored meanwhile. */
  measuring: boolean;
  stepSamples: StepSample[];
  invalidStreak: number;
  centredFrames: number;
  /** Samples collected, or centred frames while returning to centre. */
  stepCount: number;
  neutralSamplesShown: number;
  calibrationMessage: string;
}

export const IDLE_WIZARD: Readonly<WizardState> = Object.freeze({
  calibrating: false,
  calibrationStep: null,
  neutralPhase: false,
  returningToCentre: false,
  measuring: false,
  stepSamples: Object.freeze([]) as unknown as StepSample[],
  invalidStreak: 0,
  centredFrames: 0,
  stepCount: 0,
  neutralSamplesShown: 0,
  calibrationMessage: INITIAL_CALIBRATION_MESSAGE,
});

/** How a finished run ended: its last step measured, or skipped. The texts differ. */
export type RunEnding = 'measured' | 'skipped';

export type WizardEffect =
  /** Reconfigure the running engine with this patch before the next snapshot. */
  | { type: 'configureEngine'; patch: EngineConfigPatch }
  /** The run is complete: release the camera, upload the record, show the final texts. */
  | { type: 'finish'; ending: RunEnding }
  /** The run ended without a measurement: release the camera after a short delay. */
  | { type: 'stopLater'; delayMs: number; statusText: string };

export interface WizardStep {
  state: WizardState;
  /** The record to make current; absent when it did not change. */
  record?: CalibrationProfile;
  statusText?: string;
  effects: WizardEffect[];
}

/** The state at the beginning of a run, after the camera and engine are up. */
export function beginWizard(previous: Readonly<WizardState>): WizardState {
  return {
    ...previous,
    calibrating: true,
    calibrationStep: 0,
    neutralPhase: true,
    returningToCentre: false,
    measuring: false,
    stepSamples: [],
    invalidStreak: 0,
    centredFrames: 0,
    stepCount: 0,
    neutralSamplesShown: 0,
    calibrationMessage: WIZARD_TEXT.start,
  };
}

/** What every stop of the camera does to the wizard; the message and step count stay. */
export function endWizard(previous: Readonly<WizardState>): WizardState {
  return {
    ...previous,
    calibrating: false,
    calibrationStep: null,
    neutralPhase: false,
    returningToCentre: false,
    measuring: false,
    stepSamples: [],
    invalidStreak: 0,
    centredFrames: 0,
    neutralSamplesShown: 0,
  };
}

/** The message after Cancel, by the record that is current once the run is undone. */
export function cancelMessage(current: Readonly<CalibrationProfile>): string {
  return isCalibrationComplete(current) ? WIZARD_TEXT.cancelledReady : WIZARD_TEXT.cancelledRequired;
}

/**
 * The wizard's message once the run is complete; `synced` selects the second form shown after the
 * upload, with the counts or grade of the record then in use.
 */
export function completionMessage(record: Readonly<CalibrationProfile>, ending: RunEnding, synced: boolean): string {
  const summary =
    ending === 'measured'
      ? `Calibration complete · ${record.quality.toLowerCase()} quality.`
      : `Calibration complete · ${countCalibratedGestures(record)} measured · ${countSkippedGestures(record)} skipped.`;
  if (synced) return `${summary} Press Start Wrenlow when you want to use it.`;
  return ending === 'measured' ? `${summary} Wrenlow can now be started from the main controller.` : summary;
}

function unchanged(state: WizardState): WizardStep {
  return { state, effects: [] };
}

function neutralProfileOf(baseline: Readonly<BaselineState>): NeutralProfile {
  return {
    eyeX: baseline.eyeX,
    eyeY: baseline.eyeY,
    headYaw: baseline.headYaw,
    headPitch: baseline.headPitch,
    headRoll: baseline.headRoll,
    eyeXNoise: baseline.eyeXNoise,
    eyeYNoise: baseline.eyeYNoise,
    headYawNoise: baseline.headYawNoise,
    headPitchNoise: baseline.headPitchNoise,
    headRollNoise: baseline.headRollNoise,
    trackingQuality: baseline.trackingQuality,
    sampleCount: baseline.samples,
  };
}

/**
 * A sign-detecting step takes its axis sign from raw readings: its samples must be taken with the
 * engine's multiplier at +1 on that axis, whatever record was applied in the meantime, or the
 * stored sign comes out inverted. Every sampling entry of such a step resets that one axis.
 */
function samplingEntryEffects(step: Readonly<CalibrationStep>): WizardEffect[] {
  const axis = gestureAxis(step.key);
  if (axis === undefined || !isSignDetectingGesture(step.key)) return [];
  return [{ type: 'configureEngine', patch: { axisMultipliers: { [axis]: 1 } } }];
}

function engineSettingsOf(record: Readonly<CalibrationProfile>): WizardEffect {
  return {
    type: 'configureEngine',
    patch: { gestureThresholds: { ...record.gestureThresholds }, axisMultipliers: { ...record.axisMultipliers } },
  };
}

/** Leaves the run: no step, nothing being measured, the dock goes away. */
function finished(state: WizardState, calibrationMessage: string): WizardState {
  return {
    ...state,
    calibrationStep: null,
    measuring: false,
    returningToCentre: false,
    calibrating: false,
    stepSamples: [],
    invalidStreak: 0,
    stepCount: 0,
    calibrationMessage,
  };
}

/** After a measured or skipped step that was not the last: wait for the user to come back. */
function towardsCentre(state: WizardState, calibrationMessage: string): WizardState {
  return {
    ...state,
    returningToCentre: true,
    centredFrames: 0,
    measuring: false,
    stepSamples: [],
    invalidStreak: 0,
    stepCount: 0,
    calibrationMessage,
  };
}

const isLastStep = (index: number): boolean => index === CALIBRATION_STEPS.length - 1;

/**
 * One snapshot of a calibration session. Exactly one of the four phases acts: neutral phase,
 * its end, returning to centre, or sampling. The caller checks that the session is a calibration
 * session; `runningCamera` is the camera of that session.
 */
export function wizardSnapshotStep(
  state: Readonly<WizardState>,
  record: Readonly<CalibrationProfile>,
  snapshot: Readonly<EngineSnapshot>,
  runningCamera?: Readonly<CameraIdentity>,
): WizardStep {
  const current: WizardState = { ...state };
  if (current.calibrationStep === null || current.measuring) return unchanged(current);
  const step = CALIBRATION_STEPS[current.calibrationStep];
  const { baseline, features } = snapshot;

  // A. The engine is (again) learning the neutral position; the run resumes at the same step.
  if (!baseline.ready) {
    const face = features.facePresent;
    return {
      state: {
        ...current,
        neutralPhase: true,
        neutralSamplesShown: baseline.samples,
        calibrationMessage: face ? WIZARD_TEXT.neutral : WIZARD_TEXT.noFace,
      },
      statusText: face ? WIZARD_TEXT.neutralStatus : WIZARD_TEXT.noFaceStatus,
      effects: [],
    };
  }

  // B. The baseline has just become ready: keep it as the record's neutral; this frame is not sampled.
  if (current.neutralPhase) {
    const next = setNeutralProfile(record, neutralProfileOf(baseline), runningCamera ?? record.camera);
    return {
      state: {
        ...current,
        neutralSamplesShown: NEUTRAL_SAMPLE_COUNT,
        neutralPhase: false,
        calibrationMessage: step.shortInstruction,
      },
      record: next,
      statusText: current.returningToCentre ? WIZARD_TEXT.returnStatus : stepStatus(current.calibrationStep),
      effects: current.returningToCentre ? [] : samplingEntryEffects(step),
    };
  }

  // C. Between steps: seven centred frames in a row start the next one.
  if (current.returningToCentre) {
    const centred = checkCentred(features);
    if (!centred.valid) {
      return {
        state: { ...current, centredFrames: 0, stepCount: 0, calibrationMessage: centred.reason ?? '' },
        effects: [],
      };
    }
    const centredFrames = current.centredFrames + 1;
    if (centredFrames < CENTRE_FRAMES) {
      return {
        state: { ...current, centredFrames, stepCount: centredFrames, calibrationMessage: WIZARD_TEXT.centreDetected },
        effects: [],
      };
    }
    const nextStep = CALIBRATION_STEPS[current.calibrationStep + 1];
    return {
      state: {
        ...current,
        calibrationStep: current.calibrationStep + 1,
        returningToCentre: false,
        centredFrames: 0,
        stepSamples: [],
        invalidStreak: 0,
        stepCount: 0,
        calibrationMessage: nextStep.shortInstruction,
      },
      statusText: stepStatus(current.calibrationStep + 1),
      effects: samplingEntryEffects(nextStep),
    };
  }

  // D. Sampling the step's gesture.
  const sample = validateCalibrationSample(step.key, features, {
    allowOppositeDirection: isSignDetectingGesture(step.key),
  });
  if (!sample.valid) {
    const invalidStreak = current.invalidStreak + 1;
    const message = sample.reason ?? step.instruction;
    if (!features.facePresent || invalidStreak >= INVALID_STREAK_LIMIT) {
      const hadSamples = current.stepSamples.length > 0;
      return {
        state: {
          ...current,
          stepSamples: [],
          stepCount: hadSamples ? 0 : current.stepCount,
          invalidStreak: 0,
          calibrationMessage: message,
        },
        effects: [],
      };
    }
    return { state: { ...current, invalidStreak, calibrationMessage: message }, effects: [] };
  }

  const kept: StepSample = { value: sample.value, confidence: sample.confidence };
  if (sample.signedValue !== undefined) kept.signedValue = sample.signedValue;
  const stepSamples = [...current.stepSamples, kept];
  const collecting: WizardState = {
    ...current,
    invalidStreak: 0,
    stepSamples,
    stepCount: stepSamples.length,
    calibrationMessage: `${step.label} detected — hold that position.`,
  };
  if (stepSamples.length < SAMPLES_PER_STEP) return { state: collecting, effects: [] };

  const noise = baselineNoiseForGesture(baseline, step.key);
  const measurement = measureFromSamples(stepSamples, noise);
  if (measurement === undefined) {
    // The same step collects again from the next snapshot; no return to the centre is asked.
    return {
      state: { ...collecting, stepSamples: [], stepCount: 0, calibrationMessage: WIZARD_TEXT.tooNoisy },
      effects: [],
    };
  }

  const next = recordGestureMeasurement(
    record,
    step.key,
    measurement.value,
    measurement.confidence,
    noise,
    measurement.signedValue,
  );
  const configure = engineSettingsOf(next);
  if (!isLastStep(current.calibrationStep)) {
    return {
      state: towardsCentre(collecting, WIZARD_TEXT.movementSaved),
      record: next,
      statusText: WIZARD_TEXT.returnStatus,
      effects: [configure],
    };
  }
  return {
    state: finished(collecting, completionMessage(next, 'measured', false)),
    record: next,
    statusText: WIZARD_TEXT.completeStatus,
    effects: [configure, { type: 'finish', ending: 'measured' }],
  };
}

/** Whether Skip acts now: during a step's sampling, with nothing being applied. */
export function canSkip(state: Readonly<WizardState>): boolean {
  return (
    state.calibrating &&
    state.calibrationStep !== null &&
    !state.neutralPhase &&
    !state.returningToCentre &&
    !state.measuring
  );
}

/** The dock's Skip: the step's gesture is marked skipped and the run moves on. */
export function wizardSkipStep(state: Readonly<WizardState>, record: Readonly<CalibrationProfile>): WizardStep {
  const current: WizardState = { ...state };
  if (!canSkip(current) || current.calibrationStep === null) return unchanged(current);
  const step = CALIBRATION_STEPS[current.calibrationStep];
  const next = skipGesture(record, step.key);
  if (!isLastStep(current.calibrationStep)) {
    return {
      state: towardsCentre(current, `${step.label} skipped. Return to centre before the next motion.`),
      record: next,
      statusText: WIZARD_TEXT.returnStatus,
      effects: [],
    };
  }
  if (!isCalibrationComplete(next)) {
    return {
      state: finished(current, WIZARD_TEXT.incomplete),
      record: next,
      statusText: WIZARD_TEXT.incompleteStatus,
      effects: [{ type: 'stopLater', delayMs: INCOMPLETE_STOP_DELAY_MS, statusText: WIZARD_TEXT.incompleteStop }],
    };
  }
  return {
    state: finished(current, completionMessage(next, 'skipped', false)),
    record: next,
    statusText: WIZARD_TEXT.completeStatus,
    effects: [{ type: 'finish', ending: 'skipped' }],
  };
}
