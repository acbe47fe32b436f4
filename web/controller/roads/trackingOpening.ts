/**
 * The opening of the camera and the tracking session that a start of control or calibration
 * shares: the camera, its identity and record, the session and its engine load, each awaited
 * step checked against a stop (startGuard.ts).
 */
import { engineSettingsOf, type CalibrationProfile, type CameraIdentity } from '../../calibration/calibrationProfile';
import { CALIBRATION_STEPS } from '../../calibration/calibrationSteps';
import { gesturesToEnable } from '../../controls/enabledGestures';
import type { BootstrapData } from '../../service/serviceTypes';
import { visionAssetPaths } from '../../tracking/visionAssets';
import { chooseTrackingRecord } from '../context/accountCalibrations';
import { applyCalibration, refreshCameras, showCalibration } from '../handlers/calibrationChoice';
import type { ControllerContext, TrackingSessionHandle } from '../context/context';
import { START_TEXTS, STATUS_TEXTS, failureMessage, startupProgress, type StartStep } from '../context/controlTexts';
import { recordDiagnostics } from '../handlers/snapshot';
import { StartAbandoned, stillCurrent, stopWatch } from '../handlers/startGuard';
import type { TrackingMode } from '../context/state';
import type { EngineLoad } from '../context/engineLoad';
import { runTrackingSelfCheck } from '../handlers/selfCheck';
import { beginEngineLoad, endEngineLoad } from '../handlers/trackingCheck';
import { stopTracking } from './trackingStop';

export interface OpenedTracking {
  session: TrackingSessionHandle;
  calibration: CalibrationProfile;
  camera: CameraIdentity | null;
}

/** The camera open of each controller still waiting for its stream, answered or not. */
const camerasOpening = new WeakMap<object, Promise<void>>();

/** Shows how far a start has come in the start overlay. */
export function showStep(ctx: ControllerContext, mode: TrackingMode, step: StartStep): void {
  ctx.store.patch({ startupProgress: startupProgress(mode, step) });
}

/** Opens camera and engine; fails with a user text or "CALIBRATION_REQUIRED:{camera label}". */
export async function openTracking(
  ctx: ControllerContext,
  mode: TrackingMode,
  bootstrap: BootstrapData,
  calibration: CalibrationProfile | null,
): Promise<OpenedTracking> {
  const { store, controller } = ctx;
  const video = controller.trackingVideo;
  if (!video) throw new Error(START_TEXTS.previewMissing);
  const checkNotStopped = stopWatch(ctx);
  showStep(ctx, mode, 'OPENING_CAMERA');
  store.patch({ statusText: STATUS_TEXTS.cameraRequested });

  // A camera still opening for a start that a stop abandoned is let go first: one camera at a time.
  const earlier = camerasOpening.get(controller);
  if (earlier) {
    await earlier;
    checkNotStopped();
  }
  const opening = ctx.camera.openCamera(video, {
    width: 1280,
    height: 720,
    frameRate: 30,
    deviceId: store.get().selectedCameraId || undefined,
  });
  const settled = opening.then(
    () => undefined,
    () => undefined,
  );
  camerasOpening.set(controller, settled);
  void settled.then(() => {
    if (camerasOpening.get(controller) === settled) camerasOpening.delete(controller);
  });
  const stream = await opening;
  try {
    checkNotStopped();
  } catch (abandoned) {
    // The stop released everything it saw; this stream opened after it.
    ctx.camera.stopStream(stream);
    if (video.srcObject === stream) video.srcObject = null;
    throw abandoned;
  }
  controller.cameraStream = stream;
  store.patch({ cameraOn: true, statusText: STATUS_TEXTS.cameraOpen });
  showStep(ctx, mode, 'CAMERA_READY');
  showPreview(controller.previewVideo, stream);

  const running = await ctx.camera.identifyCamera(stream);
  checkNotStopped();
  const camera: CameraIdentity = { key: running.key, label: running.label, facingMode: running.facingMode };
  store.patch({ runningCamera: camera });
  await refreshCameras(ctx);
  checkNotStopped();

  const record = chooseTrackingRecord(mode, camera, calibration, bootstrap, ctx.calibrations);
  // A calibration's fresh record is only shown: the stored one stays until the run completes.
  if (mode === 'CALIBRATION') showCalibration(ctx, record);
  else applyCalibration(ctx, record);
  const enabledGestures =
    mode === 'CALIBRATION'
      ? CALIBRATION_STEPS.map((step) => step.key)
      : gesturesToEnable(controller.activeControlSet ?? bootstrap.profile, bootstrap, record);

  const session: TrackingSessionHandle = ctx.tracking.createSession(video, {
    assets: visionAssetPaths(),
    targetFps: 30,
    handFps: 18,
    forceHandTracking: mode === 'CALIBRATION',
    engine: { ...engineSettingsOf(record), enabledGestures },
    onSnapshot: (snapshot) => ctx.roads.handleSnapshot(session, snapshot),
    onDiagnostics: (diagnostics) => {
      if (controller.trackingSession === session) recordDiagnostics(ctx, diagnostics);
    },
    onError: (error) => {
      if (controller.trackingSession !== session) return;
      store.patch({ errorBanner: failureMessage(error) ?? START_TEXTS.cameraFailed });
      void stopTracking(ctx, STATUS_TEXTS.trackingError);
    },
  });
  controller.trackingSession = session;
  controller.trackingMode = mode;
  const load = beginEngineLoad(ctx);
  showStep(ctx, mode, 'LOADING_ENGINE');

  try {
    await session.initialize();
  } catch (reason) {
    const current = stillCurrent(checkNotStopped);
    endLoad(ctx, load, 'ERROR', !current);
    throw current ? reason : new StartAbandoned();
  }
  if (!stillCurrent(checkNotStopped)) {
    // A stop overtook the load: the check shows what is known, not "CHECKING" for good.
    endLoad(ctx, load, 'READY', true);
    throw new StartAbandoned();
  }
  endLoad(ctx, load, 'READY', false);
  store.patch({ statusText: STATUS_TEXTS.engineLoaded });
  showStep(ctx, mode, 'ENGINE_READY');
  session.start();
  return { session, calibration: record, camera: store.get().runningCamera };
}

/**
 * Ends the engine load; when it leaves nothing known, the self-check finds out afresh, except
 * during the exit, which loads no engine again: then the field keeps this load's own outcome.
 */
function endLoad(ctx: ControllerContext, load: EngineLoad, outcome: 'READY' | 'ERROR', abandoned: boolean): void {
  if (!endEngineLoad(ctx, load, outcome, abandoned)) return;
  if (ctx.controller.exitAnswered) ctx.store.patch({ trackingCheck: outcome });
  else void runTrackingSelfCheck(ctx);
}

function showPreview(preview: HTMLVideoElement | null, stream: MediaStream): void {
  if (!preview) return;
  preview.srcObject = stream;
  preview.muted = true;
  preview.playsInline = true;
  try {
    void preview.play?.()?.catch?.(() => undefined);
  } catch {
    // A preview that cannot play does not stop tracking.
  }
}
