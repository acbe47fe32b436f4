/**
 * The calibration wizard in the controller window: the start, the calibration branch of the
 * snapshot handler, Skip and Cancel. The steps themselves are the pure step function of
 * calibration/wizardMachine.ts; this file reads its state from the store and the controller, runs
 * its effects on the session, the camera and the account, and guards the earlier record.
 *
 * A run works on its own record. The record that was in use before the start, and the local
 * records as they were, stay the truth until the run completes: the run's record (from the fresh
 * one the session start made, which is not saved either) is shown but not saved on the way, and
 * every way a run can end without completing (Cancel, a failed start, a tracking error, any other
 * stop) puts the earlier record, its saved-calibration selection and the local records back. So a
 * program killed mid-run still has the earlier record stored. A slider moved during the run
 * changes both records (calibrationChoice.ts).
 */
import { type CalibrationProfile, cameraKeyOf } from '../../calibration/calibrationProfile';
import {
  type RunEnding,
  type WizardState,
  type WizardStep,
  WIZARD_TEXT,
  beginWizard,
  cancelMessage,
  completionMessage,
  endWizard,
  wizardSkipStep,
  wizardSnapshotStep,
} from '../../calibration/wizardMachine';
import type { EngineSnapshot } from '../../tracking/gestureEngine';
import { releaseCamera } from '../handlers/cameraRelease';
import { applyCalibration, showCalibration, syncCalibration } from '../handlers/calibrationChoice';
import type { CalibrationRun } from '../context/calibrationRun';
import type { ControllerContext, TrackingSessionHandle } from '../context/context';
import { OVERLAY_HIDE_DELAY_MS } from '../context/controlTexts';
import type { StartupProgress } from '../context/state';
import { isSignedOut, showSignedOut } from '../handlers/signedOut';
import { watch } from '../context/store';
import { openTracking } from './trackingOpening';
import { markStart, startsRunning } from '../handlers/startGuard';
import { stopTracking, stopsSettled } from './trackingStop';

export const START_FAILED_TEXT = 'Could not start calibration.';

const calibrationProgress = (progress: number, label: string): StartupProgress => ({
  mode: 'CALIBRATION',
  progress,
  label,
});

function failureText(reason: unknown): string {
  if (typeof reason === 'string' && reason.trim() !== '') return reason;
  if (reason instanceof Error && reason.message.trim() !== '') return reason.message;
  return START_FAILED_TEXT;
}

/** The wizard's fields as the step function sees them: shown ones from the store, the rest here. */
function readWizard(ctx: ControllerContext): WizardState {
  const shown = ctx.store.get();
  const { controller } = ctx;
  return {
    calibrating: shown.calibrating,
    calibrationStep: shown.calibrationStep,
    neutralPhase: shown.neutralPhase,
    returningToCentre: shown.returningToCentre,
    stepCount: shown.stepCount,
    neutralSamplesShown: shown.neutralSamplesShown,
    calibrationMessage: shown.calibrationMessage,
    measuring: controller.measuring,
    stepSamples: controller.stepSamples,
    invalidStreak: controller.invalidStreak,
    centredFrames: controller.centredFrames,
  };
}

function writeWizard(ctx: ControllerContext, state: WizardState): void {
  const { controller } = ctx;
  controller.measuring = state.measuring;
  controller.stepSamples = state.stepSamples;
  controller.invalidStreak = state.invalidStreak;
  controller.centredFrames = state.centredFrames;
  ctx.store.patch({
    calibrating: state.calibrating,
    calibrationStep: state.calibrationStep,
    neutralPhase: state.neutralPhase,
    returningToCentre: state.returningToCentre,
    stepCount: state.stepCount,
    neutralSamplesShown: state.neutralSamplesShown,
    calibrationMessage: state.calibrationMessage,
  });
}

/** Makes a record current without saving it; the run saves only its complete record. */
const showRecord = showCalibration;

/** The earlier record in use again, with the saved calibration that was chosen beside it. */
function showPrevious(ctx: ControllerContext, run: CalibrationRun): void {
  ctx.store.patch({ currentCalibration: run.previous, selectedAccountCalibrationId: run.previousAccountCalibrationId });
}

function isCurrentRun(ctx: ControllerContext, run: CalibrationRun): boolean {
  return ctx.controller.calibrationRun === run && ctx.controller.stopCounter === run.stopsAtStart;
}

/**
 * The run's record with the user's four engine settings taken from the record in use, so that a
 * slider moved during the run is kept; everything measured comes from the run alone. A record made
 * current from elsewhere meanwhile (an account copy found by the camera choice, a sync that
 * answered late) is replaced by the run's own again.
 */
function runRecord(ctx: ControllerContext, run: CalibrationRun): CalibrationProfile {
  const record = run.record as CalibrationProfile;
  const current = ctx.store.get().currentCalibration;
  if (current === record) return record;
  const sameCamera = cameraKeyOf(current) !== undefined && cameraKeyOf(current) === cameraKeyOf(record);
  const adopted = sameCamera
    ? {
        ...record,
        sensitivity: current.sensitivity,
        activationHoldMs: current.activationHoldMs,
        cooldownMs: current.cooldownMs,
        neutralZone: current.neutralZone,
      }
    : record;
  run.record = adopted;
  showRecord(ctx, adopted);
  return adopted;
}

function restoreLocalRecords(ctx: ControllerContext, run: CalibrationRun): void {
  const now = ctx.calibrations.readLocalCalibrations();
  if (JSON.stringify(now) === JSON.stringify(run.storedBefore)) return;
  try {
    ctx.calibrations.writeLocalCalibrations(run.storedBefore);
  } catch (reason) {
    ctx.store.patch({
      errorBanner: `Wrenlow could not restore the saved calibration on this computer: ${failureText(reason)}`,
    });
  }
}

/** Ends a run that did not complete: the earlier record and the local records come back. */
function putBack(ctx: ControllerContext, run: CalibrationRun): void {
  run.stopWatching();
  if (run.settled) return;
  run.settled = true;
  // The stop has ended the wizard already; ending it here as well keeps the dock from outliving a run.
  writeWizard(ctx, endWizard(readWizard(ctx)));
  restoreLocalRecords(ctx, run);
  showPrevious(ctx, run);
}

/**
 * Calibrate camera / Recalibrate. Stops whatever runs, loads the account, opens the camera and
 * engine for calibration, and starts the wizard in its neutral phase.
 */
export async function startCalibration(ctx: ControllerContext): Promise<void> {
  const { store, controller } = ctx;
  store.patch({ errorBanner: null, startupProgress: calibrationProgress(8, 'Preparing calibration…') });
  // Any other start still under way (of control, or an earlier calibration) is abandoned like a
  // running camera: one start at a time.
  const starting = startsRunning(ctx);
  const ownStop = store.get().controlActive || store.get().cameraOn || starting ? stopTracking(ctx) : null;
  const done = markStart(ctx, 'CALIBRATION');
  try {
    const stopsSoFar = controller.stopCounter;
    if (ownStop) await ownStop;
    // Every other stop under way ends first too (an earlier pause): the end of a stop resets the
    // window, which must not land on this start.
    const settling = stopsSettled(ctx);
    if (settling) await settling;
    // Another stop came meanwhile (the exit, an update install, a newer start): it wins.
    if (controller.stopCounter !== stopsSoFar) return;
    await runCalibrationStart(ctx);
  } finally {
    done();
  }
}

async function runCalibrationStart(ctx: ControllerContext): Promise<void> {
  const { store, controller } = ctx;
  // An earlier run still under way gives its earlier record back first: that is the one in use.
  const earlier = controller.calibrationRun;
  if (earlier) putBack(ctx, earlier);
  const run: CalibrationRun = {
    previous: store.get().currentCalibration,
    previousAccountCalibrationId: store.get().selectedAccountCalibrationId,
    settings: {},
    storedBefore: ctx.calibrations.readLocalCalibrations(),
    stopsAtStart: controller.stopCounter,
    session: null,
    record: null,
    camera: null,
    settled: false,
    stopWatching: () => {},
  };
  controller.calibrationRun = run;
  // The overlay of the stop above is gone; this start shows its own.
  store.patch({ startupProgress: calibrationProgress(10, 'Checking your account…') });

  try {
    const bootstrap = await ctx.service.fetchBootstrap();
    if (!isCurrentRun(ctx, run)) return abandonStart(ctx, run, null);
    store.patch({ bootstrap, startupProgress: calibrationProgress(18, 'Account ready') });

    const opened = await openTracking(ctx, 'CALIBRATION', bootstrap, null);
    if (!isCurrentRun(ctx, run)) return abandonStart(ctx, run, opened.session);
    run.session = opened.session;
    run.record = { ...opened.calibration, ...run.settings };
    run.camera = opened.camera;
    // Nothing may have replaced the stored records meanwhile; the earlier ones stay stored until
    // the run completes.
    restoreLocalRecords(ctx, run);
    showRecord(ctx, run.record);
    // Any stop from here on (Cancel, a tracking error, an update install, ...) releases the camera;
    // unless the run completed by then, the earlier record comes back.
    run.stopWatching = watch(
      store,
      (s) => s.cameraOn,
      (cameraOn) => {
        if (!cameraOn) putBack(ctx, run);
      },
    );

    writeWizard(ctx, beginWizard(readWizard(ctx)));
    store.patch({
      statusText: WIZARD_TEXT.startStatus,
      startupProgress: calibrationProgress(100, 'Calibration ready'),
    });
    const shownProgress = store.get().startupProgress;
    ctx.timers.setTimeout(() => {
      // Only this start's overlay: a later start shows its own.
      if (store.get().startupProgress === shownProgress) store.patch({ startupProgress: null });
    }, OVERLAY_HIDE_DELAY_MS);
    opened.session.recenter();
  } catch (reason) {
    // The account is gone whether or not a stop overtook this start meanwhile.
    const signedOut = isSignedOut(reason);
    if (signedOut) showSignedOut(ctx);
    if (!isCurrentRun(ctx, run)) return abandonStart(ctx, run, null);
    await stopTracking(ctx);
    putBack(ctx, run);
    if (!signedOut) store.patch({ errorBanner: failureText(reason) });
  }
}

/**
 * A start overtaken by a stop (Cancel) or by another start: it releases what it opened, and, unless
 * a newer start has taken over, undoes what the session start did to the records after the stop.
 */
function abandonStart(ctx: ControllerContext, run: CalibrationRun, session: TrackingSessionHandle | null): void {
  if (session !== null && ctx.controller.trackingSession === session) releaseCamera(ctx);
  run.stopWatching();
  run.settled = true;
  if (ctx.controller.calibrationRun !== run) return;
  restoreLocalRecords(ctx, run);
  showPrevious(ctx, run);
}

function applyStep(
  ctx: ControllerContext,
  run: CalibrationRun,
  session: TrackingSessionHandle,
  step: WizardStep,
): void {
  const { controller } = ctx;
  controller.measuring = true;
  try {
    if (step.record) {
      run.record = step.record;
      showRecord(ctx, step.record);
    }
    if (step.statusText !== undefined) ctx.store.patch({ statusText: step.statusText });
    for (const effect of step.effects) {
      if (effect.type === 'configureEngine') session.configureEngine(effect.patch);
    }
  } finally {
    writeWizard(ctx, step.state);
  }
  for (const effect of step.effects) {
    if (effect.type === 'finish') void finishRun(ctx, run, effect.ending);
    else if (effect.type === 'stopLater') stopLater(ctx, run, effect.delayMs, effect.statusText);
  }
}

/** The calibration branch of the snapshot handler; runs after the window's own indicators. */
export function handleCalibrationSnapshot(
  ctx: ControllerContext,
  session: TrackingSessionHandle,
  snapshot: EngineSnapshot,
): void {
  const { controller } = ctx;
  const run = controller.calibrationRun;
  if (controller.trackingMode !== 'CALIBRATION' || !run || run.session !== session || run.settled) return;
  const state = readWizard(ctx);
  if (state.calibrationStep === null || state.measuring) return;
  const step = wizardSnapshotStep(state, runRecord(ctx, run), snapshot, ctx.store.get().runningCamera ?? undefined);
  applyStep(ctx, run, session, step);
}

/** The dock's Skip. */
export function skipCalibrationStep(ctx: ControllerContext): void {
  const run = ctx.controller.calibrationRun;
  if (!run || !run.session || run.settled) return;
  const state = readWizard(ctx);
  const step = wizardSkipStep(state, runRecord(ctx, run));
  if (step.record === undefined) return;
  applyStep(ctx, run, run.session, step);
}

/**
 * The run completed: its record is saved and made current, the camera is released, and the record
 * goes to the account. A refused local save is reported and the run still completes.
 */
async function finishRun(ctx: ControllerContext, run: CalibrationRun, ending: RunEnding): Promise<void> {
  const record = run.record as CalibrationProfile;
  run.settled = true;
  run.stopWatching();
  let saveFailure: string | null = null;
  try {
    applyCalibration(ctx, record);
  } catch (reason) {
    showRecord(ctx, record);
    saveFailure = `Calibration finished but could not be saved on this computer: ${failureText(reason)}`;
  }
  await stopTracking(ctx, WIZARD_TEXT.completeStop);
  if (saveFailure !== null) ctx.store.patch({ errorBanner: saveFailure });
  let inUse = record;
  try {
    inUse = await syncCalibration(ctx, record);
  } catch (reason) {
    // The upload reports its own failures; anything else still leaves the local record in use.
    ctx.store.patch({ errorBanner: failureText(reason) });
  }
  // A new calibration started while the upload was under way works on its own record.
  if (ctx.controller.calibrationRun !== run) return;
  try {
    applyCalibration(ctx, inUse);
  } catch {
    // The run's record is stored already (or its failure shown above); only the account link waits.
    showRecord(ctx, inUse);
  }
  ctx.store.patch({ calibrationMessage: completionMessage(inUse, ending, true) });
}

/** After a run that ended without a measurement; a stop or start in between makes it moot. */
function stopLater(ctx: ControllerContext, run: CalibrationRun, delayMs: number, statusText: string): void {
  ctx.timers.setTimeout(() => {
    if (isCurrentRun(ctx, run)) void stopTracking(ctx, statusText);
  }, delayMs);
}

/** The dock's Cancel; also acts while a calibration start is under way. */
export async function cancelCalibration(ctx: ControllerContext): Promise<void> {
  const shown = ctx.store.get();
  if (!shown.cameraOn && !shown.calibrating && shown.startupProgress?.mode !== 'CALIBRATION') return;
  await stopTracking(ctx, WIZARD_TEXT.cancelledStop);
  const run = ctx.controller.calibrationRun;
  if (run) putBack(ctx, run);
  ctx.store.patch({ calibrationMessage: cancelMessage(ctx.store.get().currentCalibration) });
}
