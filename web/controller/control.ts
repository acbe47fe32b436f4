/**
 * Start, stop and pause of control, and the camera and session they open and release.
 *
 * One start runs at a time. Every awaited step of a start checks that no stop happened since the
 * start began (the stop counter); a start that a stop overtook is abandoned at its next step, and
 * anything it opened after the stop is released at once, so control never comes on after a stop.
 */
import {
  engineSettingsOf,
  isCalibrationComplete,
  type CalibrationProfile,
  type CameraIdentity,
} from '../calibration/calibrationProfile';
import { CALIBRATION_STEPS } from '../calibration/calibrationSteps';
import { gesturesToEnable } from '../controls/enabledGestures';
import { pickControlSet } from '../controls/selection';
import type { BootstrapData } from '../service/serviceTypes';
import type { EngineSnapshot } from '../tracking/gestureEngine';
import { visionAssetPaths } from '../tracking/visionAssets';
import { chooseTrackingRecord } from './accountCalibrations';
import { applyCalibration, refreshCameras, showCalibration } from './calibrationChoice';
import type { ControllerContext, TrackingSessionHandle } from './context';
import { setCompactMode } from './compact';
import { setControlActive } from './controller';
import {
  OVERLAY_HIDE_DELAY_MS,
  START_TEXTS,
  STATUS_TEXTS,
  activeSeconds,
  failureMessage,
  startFailureTexts,
  startupProgress,
  type StartStep,
} from './controlTexts';
import { controlSetList } from './derived';
import { dispatchFiredGestures } from './dispatch';
import { NATIVE_FAILURE_TEXT } from './dispatchRequest';
import { recordDiagnostics, recordSnapshot } from './snapshot';
import type { ControllerState, TrackingMode } from './state';
import { watch } from './store';
import { beginEngineLoad, endEngineLoad } from './trackingCheck';
import { handleCalibrationSnapshot } from './wizard';

export interface OpenedTracking {
  session: TrackingSessionHandle;
  calibration: CalibrationProfile;
  camera: CameraIdentity | null;
}

/** Thrown by a start that a stop overtook; it has released what it opened and shows nothing. */
export class StartAbandoned extends Error {
  constructor() {
    super('');
    this.name = 'StartAbandoned';
  }
}

export function isStartAbandoned(reason: unknown): reason is StartAbandoned {
  return reason instanceof StartAbandoned;
}

/** Controllers with a start of control under way (an instant value: React state would lag). */
const startsUnderWay = new WeakSet<object>();

/** A test of "no stop since this moment" for the awaited steps of a start. */
function stopWatch(ctx: ControllerContext): () => void {
  const token = ctx.controller.stopCounter;
  return () => {
    if (ctx.controller.stopCounter !== token) throw new StartAbandoned();
  };
}

function stillCurrent(checkNotStopped: () => void): boolean {
  try {
    checkNotStopped();
    return true;
  } catch {
    return false;
  }
}

function showStep(ctx: ControllerContext, mode: TrackingMode, step: StartStep): void {
  ctx.store.patch({ startupProgress: startupProgress(mode, step) });
}

/** True when control is on at the end. */
export async function startControl(ctx: ControllerContext): Promise<boolean> {
  const { store, controller } = ctx;
  const shown = store.get();
  if (shown.controlActive || shown.cameraOn || shown.startupProgress || startsUnderWay.has(controller)) return false;
  if (!isCalibrationComplete(shown.currentCalibration)) {
    store.patch({ errorBanner: START_TEXTS.calibrationRequired });
    return false;
  }
  startsUnderWay.add(controller);
  const checkNotStopped = stopWatch(ctx);
  try {
    store.patch({ errorBanner: null });
    showStep(ctx, 'CONTROL', 'CHECKING_ACCOUNT');

    let bootstrap: BootstrapData;
    try {
      bootstrap = await ctx.service.fetchBootstrap();
    } catch (reason) {
      checkNotStopped();
      store.patch({ startupProgress: null, errorBanner: failureMessage(reason) ?? START_TEXTS.offline });
      return false;
    }
    checkNotStopped();
    showStep(ctx, 'CONTROL', 'ACCOUNT_READY');
    store.patch({ bootstrap });

    try {
      const opened = await openTracking(ctx, 'CONTROL', bootstrap, store.get().currentCalibration);
      checkNotStopped();

      const activeWindow = await ctx.bridge.getActiveWindowInfo().catch(() => null);
      checkNotStopped();
      store.patch({ activeWindow: activeWindow ?? null });

      const set = pickControlSet(controlSetList(bootstrap), store.get().selectedControlSetId) ?? null;
      store.patch({ selectedControlSetId: set?.id ?? null });
      controller.activeControlSet = set;
      opened.session.configureEngine({ enabledGestures: gesturesToEnable(set, bootstrap, opened.calibration) });
      showStep(ctx, 'CONTROL', 'STARTING_CONTROLS');

      await ctx.bridge.setTrackingActive(true);
      try {
        checkNotStopped();
      } catch (abandoned) {
        // The stop's own "false" may have reached the host before this "true" was answered.
        void ctx.bridge.setTrackingActive(false).catch(() => undefined);
        throw abandoned;
      }

      controller.controlStartedAt = ctx.clock.now();
      controller.triggerCount = 0;
      void ctx.service.reportUsage({ sessions: 1, deviceStarts: 1 });
      setControlActive(ctx, true);
      store.patch({ statusText: STATUS_TEXTS.controlOn });
      hideOverlayLater(ctx);
      return true;
    } catch (reason) {
      if (isStartAbandoned(reason)) return false;
      await stopTracking(ctx);
      const texts = startFailureTexts(failureMessage(reason) ?? START_TEXTS.cameraFailed);
      store.patch(texts);
      return false;
    }
  } catch (reason) {
    if (isStartAbandoned(reason)) return false;
    throw reason;
  } finally {
    startsUnderWay.delete(controller);
  }
}

/**
 * Shows 100 % and hides the overlay 220 ms later, unless something else took the overlay over
 * meanwhile (a stop cleared it, a new start showed its own): the timer belongs to this start.
 */
function hideOverlayLater(ctx: ControllerContext): void {
  const shown = startupProgress('CONTROL', 'READY');
  ctx.store.patch({ startupProgress: shown });
  ctx.timers.setTimeout(() => {
    if (ctx.store.get().startupProgress === shown) ctx.store.patch({ startupProgress: null });
  }, OVERLAY_HIDE_DELAY_MS);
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

  const stream = await ctx.camera.openCamera(video, {
    width: 1280,
    height: 720,
    frameRate: 30,
    deviceId: store.get().selectedCameraId || undefined,
  });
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
    onSnapshot: (snapshot) => handleSnapshot(ctx, session, snapshot),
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
    endEngineLoad(ctx, load, current ? 'ERROR' : null);
    throw current ? reason : new StartAbandoned();
  }
  if (!stillCurrent(checkNotStopped)) {
    // A stop overtook the load: the check goes back to what it was, not to "CHECKING" for good.
    endEngineLoad(ctx, load, null);
    throw new StartAbandoned();
  }
  endEngineLoad(ctx, load, 'READY');
  store.patch({ statusText: STATUS_TEXTS.engineLoaded });
  showStep(ctx, mode, 'ENGINE_READY');
  session.start();
  return { session, calibration: record, camera: store.get().runningCamera };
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

/** The snapshot handler of one session: bookkeeping, then the wizard or the dispatch. */
export function handleSnapshot(ctx: ControllerContext, session: TrackingSessionHandle, snapshot: EngineSnapshot): void {
  if (ctx.controller.trackingSession !== session) return;
  recordSnapshot(ctx, snapshot);
  if (ctx.controller.trackingMode === 'CALIBRATION') handleCalibrationSnapshot(ctx, session, snapshot);
  else void dispatchFiredGestures(ctx, snapshot).catch((reason: unknown) => showDispatchFault(ctx, reason));
}

/** A dispatch that failed outside its native request still ends in the banner, not in silence. */
function showDispatchFault(ctx: ControllerContext, reason: unknown): void {
  if (!ctx.controller.controlActive) return;
  ctx.store.patch({ errorBanner: failureMessage(reason) ?? NATIVE_FAILURE_TEXT });
}

/** The wizard's shown and working values as they are when no calibration runs. */
function wizardEnded(ctx: ControllerContext): Partial<ControllerState> {
  const { controller } = ctx;
  controller.measuring = false;
  controller.stepSamples = [];
  controller.invalidStreak = 0;
  controller.centredFrames = 0;
  return { calibrating: false, neutralPhase: false, returningToCentre: false, calibrationStep: null, neutralSamplesShown: 0 };
}

/** Ends control or calibration and frees the camera. */
export async function stopTracking(ctx: ControllerContext, statusText: string = STATUS_TEXTS.stopped): Promise<void> {
  const { store, controller } = ctx;
  controller.stopCounter += 1;
  releaseCamera(ctx);
  await ctx.bridge.setTrackingActive(false).catch(() => undefined);
  if (controller.controlStartedAt !== null) {
    const report = {
      activeSeconds: activeSeconds(ctx.clock.now() - controller.controlStartedAt),
      gestureTriggers: controller.triggerCount,
    };
    controller.controlStartedAt = null;
    controller.triggerCount = 0;
    void ctx.service.reportUsage(report);
  }
  store.patch({
    cameraOn: false,
    activeWindow: null,
    startupProgress: null,
    gestureLine: null,
    actionLine: null,
    facePresent: false,
    handPresent: false,
    engineFps: 0,
    ...wizardEnded(ctx),
    statusText,
  });
  setControlActive(ctx, false);
  if (controller.compact || store.get().compact) await setCompactMode(ctx, false);
}

export async function pauseTracking(ctx: ControllerContext): Promise<void> {
  ctx.store.patch({ errorBanner: null });
  await stopTracking(ctx, STATUS_TEXTS.paused);
}

/** Starts control and, once it is on, shrinks the window to the compact view. */
export async function startAndCompact(ctx: ControllerContext): Promise<void> {
  if (!(await startControl(ctx))) return;
  // A stop that came while the start returned leaves the window as it is.
  if (!ctx.controller.controlActive) return;
  await setCompactMode(ctx, true);
  if (ctx.controller.controlActive) ctx.store.patch({ statusText: STATUS_TEXTS.controlOnCompact });
}

/** Shortcut, tray and start button: pause while on, else start (a start under way is left alone). */
export async function toggleTracking(ctx: ControllerContext): Promise<void> {
  if (ctx.controller.controlActive) await pauseTracking(ctx);
  else await startAndCompact(ctx);
}

type MediaHolder = Pick<HTMLVideoElement, 'srcObject'> & Partial<Pick<HTMLVideoElement, 'pause' | 'load' | 'removeAttribute'>>;

function heldStream(video: MediaHolder | null): MediaStream | null {
  const source = video?.srcObject as MediaStream | null | undefined;
  return source && typeof (source as { getTracks?: unknown }).getTracks === 'function' ? source : null;
}

/** True while the camera stream or a video source is still held. */
export function holdsCamera(ctx: ControllerContext): boolean {
  const { controller } = ctx;
  return Boolean(controller.cameraStream || controller.trackingVideo?.srcObject || controller.previewVideo?.srcObject);
}

/** True while a start of control or calibration is under way (its overlay shows or it runs). */
export function startUnderWay(ctx: ControllerContext): boolean {
  return startsUnderWay.has(ctx.controller) || ctx.store.get().startupProgress !== null;
}

/**
 * Abandons every start under way without the rest of a stop: each start gives up at its next step
 * and releases what it opens after this, so no camera stays open once the page has let it go. The
 * exit and the page's going away use it before they release the camera.
 */
export function abandonStarts(ctx: ControllerContext): void {
  ctx.controller.stopCounter += 1;
  if (ctx.store.get().startupProgress !== null) ctx.store.patch({ startupProgress: null });
}

/** Frees the session, the streams and the video elements. */
export function releaseCamera(ctx: ControllerContext): void {
  const { controller } = ctx;
  controller.controlActive = false;
  const session = controller.trackingSession;
  controller.trackingSession = null;
  controller.trackingMode = null;
  try {
    session?.close();
  } catch {
    // The camera is released below whatever the session does.
  }
  ctx.store.patch({ runningCamera: null });
  const videos = [controller.trackingVideo, controller.previewVideo].filter((v): v is HTMLVideoElement => v !== null);
  for (const video of videos) {
    try {
      video.pause?.();
    } catch {
      // Pausing is only a courtesy; the tracks are stopped next.
    }
  }
  const streams = new Set<MediaStream>();
  if (controller.cameraStream) streams.add(controller.cameraStream);
  for (const video of videos) {
    const stream = heldStream(video);
    if (stream) streams.add(stream);
  }
  for (const stream of streams) ctx.camera.stopStream(stream);
  controller.cameraStream = null;
  for (const video of videos as MediaHolder[]) {
    video.srcObject = null;
    try {
      video.removeAttribute?.('src');
      video.load?.();
    } catch {
      // A video element that cannot reload holds no stream any more.
    }
  }
}

/**
 * Releases the camera whenever nothing uses it: camera off, control off, no calibration and no
 * start under way, while a stream is still held. Returns the function that stops watching.
 */
export function releaseCameraWhenIdle(ctx: ControllerContext): () => void {
  return watch(
    ctx.store,
    (s) => `${s.cameraOn}|${s.controlActive}|${s.calibrating}|${s.startupProgress === null}`,
    () => {
      const s = ctx.store.get();
      if (!s.cameraOn && !s.controlActive && !s.calibrating && s.startupProgress === null && holdsCamera(ctx)) {
        releaseCamera(ctx);
      }
    },
  );
}

export function quickCentre(ctx: ControllerContext): void {
  const session = ctx.controller.trackingSession;
  if (!session || !ctx.store.get().cameraOn) return;
  ctx.store.patch({ ...wizardEnded(ctx), stepCount: 0, calibrationMessage: START_TEXTS.quickCentre });
  session.recenter();
  ctx.store.patch({ statusText: STATUS_TEXTS.centering });
}

/**
 * Releases the camera and clears the native flag when the page goes away (no usage report on
 * this road), and when the controller is removed. Returns the function that stops listening.
 */
export function installReleaseOnPageHide(ctx: ControllerContext): () => void {
  const release = () => {
    abandonStarts(ctx);
    releaseCamera(ctx);
    void ctx.bridge.setTrackingActive(false).catch(() => undefined);
  };
  const target = globalThis as Partial<Pick<Window, 'addEventListener' | 'removeEventListener'>>;
  target.addEventListener?.('pagehide', release);
  target.addEventListener?.('beforeunload', release);
  const stopIdleRelease = releaseCameraWhenIdle(ctx);
  return () => {
    target.removeEventListener?.('pagehide', release);
    target.removeEventListener?.('beforeunload', release);
    stopIdleRelease();
    release();
  };
}
