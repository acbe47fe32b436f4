// Test page bundle: the calibration wizard's step function on a real tracking session with the
// MediaPipe runtime and the stand-in models, fed by Chromium's fake camera. Driven by the browser
// test through `window.wrenlowCalibration`.
import { CALIBRATION_STEPS } from '../../../calibration/calibrationSteps';
import {
  type CalibrationProfile,
  engineSettingsOf,
  isGestureCalibrated,
} from '../../../calibration/calibrationProfile';
import { resetCalibration } from '../../../calibration/recordOperations';
import {
  IDLE_WIZARD,
  type WizardEffect,
  type WizardState,
  type WizardStep,
  beginWizard,
  canSkip,
  wizardSkipStep,
  wizardSnapshotStep,
} from '../../../calibration/wizardMachine';
import { identifyCamera, openCamera, stopStream } from '../../../tracking/camera';
import type { EngineSnapshot } from '../../../tracking/gestureEngine';
import { TrackingSession } from '../../../tracking/trackingSession';
import { visionAssetPaths } from '../../../tracking/visionAssets';
import { workerVision, type TrackingVision } from '../../../tracking/workerVision';
import type { GestureKey } from '../../../tracking/vocabulary';

export interface CalibrationRunOptions {
  /** Steps left to the camera; every other step is skipped as soon as it begins. */
  measure: GestureKey[];
  /** The run is abandoned after this long. */
  timeoutMs: number;
  /**
   * The fake camera plays its clip in a loop from the moment the camera opens; the wizard begins
   * at the start of a loop, while the face rests upright, as a user sits still when asked to.
   */
  clipLoopMs: number;
}

/**
 * Headless Chromium runs the GPU delegate on its software rasteriser at about one frame a second;
 * the CPU delegate is what a web view without a usable GPU gets, and fast enough to calibrate on.
 */
const workers = workerVision();
const cpuOnlyVision: TrackingVision = {
  takesModelBytes: async () => (await workers.takesModelBytes?.()) ?? false,
  resolveFileset: (root) => workers.resolveFileset(root),
  async createFaceLandmarker(fileset, options) {
    if (options.baseOptions.delegate === 'GPU') throw new Error('GPU delegate refused by the test page');
    return workers.createFaceLandmarker(fileset, options);
  },
  async createHandLandmarker(fileset, options) {
    if (options.baseOptions.delegate === 'GPU') throw new Error('GPU delegate refused by the test page');
    return workers.createHandLandmarker(fileset, options);
  },
};

async function runCalibration(options: CalibrationRunOptions) {
  const video = document.createElement('video');
  document.body.append(video);
  const stream = await openCamera(video, { width: 1280, height: 720, frameRate: 30 });
  const cameraOpenedAt = performance.now();
  const camera = await identifyCamera(stream);

  let record: CalibrationProfile = resetCalibration(undefined, camera);
  let state: WizardState = IDLE_WIZARD;
  let frames = 0;
  let faceFrames = 0;
  let neutralEndedAtFrame: number | null = null;
  const measured: GestureKey[] = [];
  const messages: string[] = [];
  const errors: string[] = [];
  let ending: WizardEffect | undefined;
  let finish: () => void = () => {};
  const finished = new Promise<void>((resolve) => {
    finish = resolve;
  });

  const session = new TrackingSession(
    video,
    {
      assets: visionAssetPaths(),
      targetFps: 30,
      handFps: 18,
      forceHandTracking: true,
      engine: { ...engineSettingsOf(record), enabledGestures: CALIBRATION_STEPS.map((step) => step.key) },
      onSnapshot: (snapshot) => onSnapshot(snapshot),
      onError: (error) => errors.push(error.message),
    },
    { vision: cpuOnlyVision },
  );

  function take(step: WizardStep): void {
    const wasNeutral = state.neutralPhase;
    state = step.state;
    if (wasNeutral && !state.neutralPhase && neutralEndedAtFrame === null) neutralEndedAtFrame = frames;
    if (step.record) {
      for (const key of CALIBRATION_STEPS.map((s) => s.key)) {
        if (isGestureCalibrated(step.record, key) && !isGestureCalibrated(record, key)) measured.push(key);
      }
      record = step.record;
    }
    if (messages.at(-1) !== state.calibrationMessage) messages.push(state.calibrationMessage);
    for (const effect of step.effects) {
      if (effect.type === 'configureEngine') session.configureEngine(effect.patch);
      else {
        ending = effect;
        finish();
      }
    }
  }

  function onSnapshot(snapshot: EngineSnapshot): void {
    frames += 1;
    if (snapshot.features.facePresent) faceFrames += 1;
    take(wizardSnapshotStep(state, record, snapshot, camera));
    const key = state.calibrationStep === null ? undefined : CALIBRATION_STEPS[state.calibrationStep].key;
    if (key !== undefined && canSkip(state) && !options.measure.includes(key)) take(wizardSkipStep(state, record));
  }

  let startedAt = performance.now();
  try {
    await session.initialize();
    startedAt = performance.now();
    session.start();
    const intoLoop = (performance.now() - cameraOpenedAt) % options.clipLoopMs;
    await new Promise((resolve) => setTimeout(resolve, options.clipLoopMs - intoLoop));
    state = beginWizard(IDLE_WIZARD);
    session.recenter();
    await Promise.race([finished, new Promise((resolve) => setTimeout(resolve, options.timeoutMs))]);
  } catch (error) {
    errors.push(error instanceof Error ? error.message : String(error));
  } finally {
    session.close();
    stopStream(stream);
    video.srcObject = null;
    video.remove();
  }

  return {
    elapsedMs: performance.now() - startedAt,
    frames,
    faceFrames,
    neutralEndedAtFrame,
    measured,
    messages,
    errors: [...new Set(errors)],
    ending: ending ?? null,
    stoppedAtStep: state.calibrationStep,
    state: { calibrating: state.calibrating, message: state.calibrationMessage },
    record,
  };
}

Object.assign(globalThis, { wrenlowCalibration: { runCalibration } });
