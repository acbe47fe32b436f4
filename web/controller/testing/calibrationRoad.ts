/**
 * Stand-ins for the window's start road (openTracking, stopTracking, releaseCamera) as the
 * calibration wizard relies on them, for tests of the wizard alone: the camera and session come
 * from the fake context, the calibration start makes a fresh record of the camera current without
 * saving it, and a stop during the start abandons it at its next step, releasing what it opened,
 * as the real start does.
 */
import type { CalibrationProfile } from '../../calibration/calibrationProfile';
import { CALIBRATION_STEPS } from '../../calibration/calibrationSteps';
import { resetCalibration } from '../../calibration/recordOperations';
import { endWizard } from '../../calibration/wizardMachine';
import type { BootstrapData } from '../../service/serviceTypes';
import type { ControllerContext } from '../context/context';
import type { OpenedTracking } from '../roads/trackingOpening';
import { setControlActive } from '../context/controller';
import type { TrackingMode } from '../context/state';

function progress(ctx: ControllerContext, mode: TrackingMode, value: number, label: string): void {
  ctx.store.patch({ startupProgress: { mode, progress: value, label } });
}

async function openTracking(
  ctx: ControllerContext,
  mode: TrackingMode,
  _bootstrap: BootstrapData,
  calibration: CalibrationProfile | null,
): Promise<OpenedTracking> {
  const { controller, store } = ctx;
  const video = controller.trackingVideo;
  if (!video) throw new Error('Camera preview is not ready.');
  const stops = controller.stopCounter;
  const stillCurrent = (opened?: { stream?: MediaStream }): void => {
    if (controller.stopCounter === stops) return;
    ctx.camera.stopStream(opened?.stream);
    throw new Error('');
  };
  progress(ctx, mode, 24, 'Opening camera…');
  const stream = await ctx.camera.openCamera(video, { width: 1280, height: 720, frameRate: 30 });
  stillCurrent({ stream });
  controller.cameraStream = stream;
  store.patch({ cameraOn: true });
  progress(ctx, mode, 48, 'Camera ready');
  const identified = await ctx.camera.identifyCamera(stream);
  stillCurrent();
  const camera = { key: identified.key, label: identified.label, facingMode: identified.facingMode };
  store.patch({ runningCamera: camera });
  let record = calibration ?? ctx.calibrations.loadCalibrationFor(camera.key);
  if (mode === 'CALIBRATION') record = resetCalibration(record, camera);
  store.patch({ currentCalibration: record, selectedAccountCalibrationId: record.accountProfileId ?? '' });
  if (mode === 'CONTROL') ctx.calibrations.saveCalibration(record);
  const session = ctx.tracking.createSession(video, {
    assets: { wasmRoot: '/wasm', faceModelUrl: '/face', handModelUrl: '/hand', manifestUrl: '/manifest' },
    targetFps: 30,
    handFps: 18,
    forceHandTracking: mode === 'CALIBRATION',
    engine: { enabledGestures: CALIBRATION_STEPS.map((step) => step.key) },
    // The tests hand each snapshot to the wizard themselves.
    onSnapshot: () => {},
  });
  controller.trackingSession = session;
  controller.trackingMode = mode;
  progress(ctx, mode, 70, 'Loading tracking engine…');
  await session.initialize();
  stillCurrent();
  progress(ctx, mode, 90, 'Tracking engine ready');
  session.start();
  return { session, calibration: record, camera };
}

function releaseCamera(ctx: ControllerContext): void {
  const { controller } = ctx;
  controller.controlActive = false;
  controller.trackingSession?.close();
  controller.trackingSession = null;
  controller.trackingMode = null;
  ctx.store.patch({ runningCamera: null });
  ctx.camera.stopStream(controller.cameraStream);
  controller.cameraStream = null;
}

async function stopTracking(ctx: ControllerContext, statusText = 'Camera off'): Promise<void> {
  const { controller, store } = ctx;
  controller.stopCounter += 1;
  releaseCamera(ctx);
  const ended = endWizard({
    ...store.get(),
    measuring: controller.measuring,
    stepSamples: controller.stepSamples,
    invalidStreak: controller.invalidStreak,
    centredFrames: controller.centredFrames,
  });
  controller.measuring = false;
  controller.stepSamples = [];
  controller.invalidStreak = 0;
  controller.centredFrames = 0;
  store.patch({
    cameraOn: false,
    startupProgress: null,
    calibrating: ended.calibrating,
    calibrationStep: ended.calibrationStep,
    neutralPhase: ended.neutralPhase,
    returningToCentre: ended.returningToCentre,
    neutralSamplesShown: ended.neutralSamplesShown,
    statusText,
  });
  setControlActive(ctx, false);
}

export const calibrationRoad = { openTracking, releaseCamera, stopTracking };
