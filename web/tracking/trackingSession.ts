/**
 * Connects the camera preview to the gesture engine: loads the face and hand landmarkers (each in
 * a worker of its own), samples the playing video on animation frames at capped rates, picks the
 * user's face and hand and hands every engine snapshot to the listener.
 *
 * The page's thread only takes frames and runs the engine. The face and the hand landmarker work
 * side by side, each on at most one frame at a time: a face frame never waits for a hand
 * detection, and a hand detection joins the next face snapshot.
 */
import type { EngineConfigPatch } from './engineConfig';
import { GestureEngine, type EngineSnapshot } from './gestureEngine';
import type { LandmarkList } from './math';
import { PrimaryFaceSelector, selectPrimaryHand } from './primarySelection';
import type { FaceFrameInput } from './types';
import type { VisionAssets } from './visionAssets';
import type {
  FaceDetection,
  FaceLandmarkerOptions,
  HandDetection,
  HandLandmarkerOptions,
  LandmarkerDelegate,
  VisionFileset,
} from './visionRuntime';
import { isHandGesture, type GestureKey } from './vocabulary';
import { workerVision, type FrameLandmarker, type TrackingVision } from './workerVision';

export type { VisionAssets } from './visionAssets';

export interface TrackingDiagnostics {
  faceDelegate: LandmarkerDelegate;
  handDelegate: LandmarkerDelegate;
}

export interface TrackingSessionOptions {
  assets: VisionAssets;
  /** Cap on processed frames per second; 30 by default, clamped to 10..30. */
  targetFps?: number;
  /** Cap on hand detections per second; 18 by default, clamped to 5..targetFps. */
  handFps?: number;
  /** Run the hand landmarker even when no hand gesture is enabled. */
  forceHandTracking?: boolean;
  /** Engine settings; `enabledGestures` also decides whether hands are tracked. */
  engine?: EngineConfigPatch;
  onSnapshot: (snapshot: EngineSnapshot) => void;
  /** Called once, when both landmarkers exist. */
  onDiagnostics?: (diagnostics: TrackingDiagnostics) => void;
  /** Called when processing one frame fails; the loop goes on. */
  onError?: (error: Error) => void;
}

/** What the session takes from the page; tests replace the parts they drive. */
export interface TrackingEnvironment {
  vision: TrackingVision;
  /** Takes the video's current frame; called in the animation frame it belongs to. */
  captureFrame(video: HTMLVideoElement): Promise<ImageBitmap>;
  requestFrame(callback: (frameTimeMs: number) => void): number;
  cancelFrame(id: number): void;
  /** The page's monotonic clock, the one animation-frame timestamps use. */
  now(): number;
  fetch(url: string, init: RequestInit): Promise<Pick<Response, 'status'>>;
}

/** One set of workers for every session of the page, so that sessions can share a worker. */
let pageVision: TrackingVision | null = null;

const browserEnvironment = (): TrackingEnvironment => ({
  vision: (pageVision ??= workerVision()),
  captureFrame: (video) => createImageBitmap(video),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (id) => cancelAnimationFrame(id),
  now: () => performance.now(),
  fetch: (url, init) => fetch(url, init),
});

export const ASSETS_MISSING_TEXT =
  'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.';
const RUNTIME_FAILURE_PREFIX =
  'Wrenlow tracking engine could not start its local MediaPipe runtime. Reinstall or update Wrenlow if this continues.';
export const NOT_INITIALIZED_TEXT = 'Tracking session must be initialized before start().';
const UNKNOWN_RUNTIME_ERROR = 'Unknown tracking engine error';
const UNKNOWN_FRAME_ERROR = 'Unknown MediaPipe tracking error';

/** HTMLMediaElement.HAVE_CURRENT_DATA: the element can show the current frame. */
const HAVE_CURRENT_DATA = 2;
const DEFAULT_TARGET_FPS = 30;
const DEFAULT_HAND_FPS = 18;
const NO_FACE: FaceFrameInput = { landmarks: null, blendshapes: null, transformationMatrix: null };

const clampRate = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));

/** True without a list (everything enabled), else when any listed gesture is tracked on the hand. */
export function gesturesNeedHands(gestures: readonly GestureKey[] | null | undefined): boolean {
  return !gestures || gestures.some(isHandGesture);
}

export type DelegateStatus = LandmarkerDelegate | 'UNKNOWN';

export class TrackingSession {
  readonly targetFps: number;
  readonly handFps: number;
  readonly forceHandTracking: boolean;
  private readonly engine: GestureEngine;
  private readonly environment: TrackingEnvironment;
  private readonly primaryFace = new PrimaryFaceSelector();
  private faceLandmarker: FrameLandmarker<FaceDetection> | null = null;
  private handLandmarker: FrameLandmarker<HandDetection> | null = null;
  private frameId: number | null = null;
  private isRunning = false;
  private lastFaceAt = 0;
  private lastHandAt = 0;
  private lastHandLandmarks: LandmarkList | null = null;
  /** A detection of this landmarker is under way; it gets no further frame until it answers. */
  private faceBusy = false;
  private handBusy = false;
  /** With both landmarkers on the page's thread: the hand goes first when both are due. */
  private handsTurn = false;
  /** Raised by every `stop`, so that answers to frames taken before it are dropped. */
  private runCount = 0;
  private enabledGestures: GestureKey[] | null;
  private handTracking: boolean;
  private faceDelegateStatus: DelegateStatus = 'UNKNOWN';
  private handDelegateStatus: DelegateStatus = 'UNKNOWN';
  /** Raised by `close`, so that an `initialize` still loading does not keep what it creates. */
  private closeCount = 0;
  private fileset: VisionFileset | null = null;
  /** Set while the landmarkers are rebuilt on the CPU; frames are skipped meanwhile. */
  private rebuildingOnCpu = false;
  private cpuRebuildTried = false;

  constructor(
    private readonly video: HTMLVideoElement,
    private readonly options: TrackingSessionOptions,
    environment: Partial<TrackingEnvironment> = {},
  ) {
    this.environment = { ...browserEnvironment(), ...environment };
    this.engine = new GestureEngine(options.engine);
    this.targetFps = clampRate(options.targetFps ?? DEFAULT_TARGET_FPS, 10, 30);
    this.handFps = clampRate(options.handFps ?? DEFAULT_HAND_FPS, 5, this.targetFps);
    this.forceHandTracking = Boolean(options.forceHandTracking);
    const enabled = options.engine?.enabledGestures;
    this.enabledGestures = enabled ? [...enabled] : null;
    this.handTracking = this.forceHandTracking || gesturesNeedHands(this.enabledGestures);
  }

  get assets(): VisionAssets {
    return this.options.assets;
  }

  get running(): boolean {
    return this.isRunning;
  }

  get handTrackingEnabled(): boolean {
    return this.handTracking;
  }

  get faceDelegate(): DelegateStatus {
    return this.faceDelegateStatus;
  }

  get handDelegate(): DelegateStatus {
    return this.handDelegateStatus;
  }

  async initialize(): Promise<void> {
    const { manifestUrl, wasmRoot } = this.options.assets;
    const closesBefore = this.closeCount;
    const closedMeanwhile = (): boolean => this.closeCount !== closesBefore;
    if (manifestUrl) await this.checkAssetsInstalled(manifestUrl);
    try {
      if (closedMeanwhile()) return;
      const fileset = await this.environment.vision.resolveFileset(wasmRoot);
      if (closedMeanwhile()) return;
      this.fileset = fileset;
      const face = await this.createFaceLandmarker(fileset);
      // Released at once when the session was closed while it loaded: nothing may keep it.
      if (closedMeanwhile()) {
        face.close();
        return;
      }
      this.faceLandmarker?.close();
      this.faceLandmarker = face;
      const hand = await this.createHandLandmarker(fileset);
      if (closedMeanwhile()) {
        hand.close();
        return;
      }
      this.handLandmarker?.close();
      this.handLandmarker = hand;
      this.options.onDiagnostics?.({
        faceDelegate: this.faceDelegateStatus as LandmarkerDelegate,
        handDelegate: this.handDelegateStatus as LandmarkerDelegate,
      });
    } catch (cause) {
      // Without the installed-assets check the caller is a test or tool that wants the raw cause.
      if (!manifestUrl) throw cause;
      const detail = cause instanceof Error ? cause.message : UNKNOWN_RUNTIME_ERROR;
      throw new Error(`${RUNTIME_FAILURE_PREFIX} (${detail})`, { cause });
    }
  }

  async createFaceLandmarker(fileset: VisionFileset): Promise<FrameLandmarker<FaceDetection>> {
    const { landmarker, delegate } = await withDelegateFallback((delegate) =>
      this.environment.vision.createFaceLandmarker(fileset, faceLandmarkerOptions(this.options.assets, delegate)),
    );
    this.faceDelegateStatus = delegate;
    return landmarker;
  }

  async createHandLandmarker(fileset: VisionFileset): Promise<FrameLandmarker<HandDetection>> {
    const { landmarker, delegate } = await withDelegateFallback((delegate) =>
      this.environment.vision.createHandLandmarker(fileset, handLandmarkerOptions(this.options.assets, delegate)),
    );
    this.handDelegateStatus = delegate;
    return landmarker;
  }

  start(): void {
    if (this.isRunning) return;
    if (!this.faceLandmarker || !this.handLandmarker) throw new Error(NOT_INITIALIZED_TEXT);
    this.isRunning = true;
    this.tick(this.environment.now());
  }

  /** Ends the loop; the engine relearns its neutral and the user's face is chosen afresh on restart. */
  stop(): void {
    this.isRunning = false;
    this.runCount += 1;
    if (this.frameId !== null) this.environment.cancelFrame(this.frameId);
    this.frameId = null;
    this.primaryFace.reset();
    this.lastHandLandmarks = null;
    this.engine.reset();
  }

  recenter(): void {
    this.engine.recenter();
  }

  configureEngine(patch: EngineConfigPatch): void {
    this.engine.configure(patch);
    if (patch.enabledGestures) this.enabledGestures = [...patch.enabledGestures];
    this.handTracking = this.forceHandTracking || gesturesNeedHands(this.enabledGestures);
  }

  /** Stops and releases both landmarkers; `start` fails until `initialize` runs again. */
  close(): void {
    this.stop();
    this.closeCount += 1;
    const { faceLandmarker, handLandmarker } = this;
    this.faceLandmarker = null;
    this.handLandmarker = null;
    try {
      faceLandmarker?.close();
    } finally {
      handLandmarker?.close();
    }
  }

  selectPrimaryFaceIndex(faces: readonly (LandmarkList | null | undefined)[]): number | null {
    return this.primaryFace.select(faces);
  }

  selectPrimaryHand(hands: readonly LandmarkList[]): LandmarkList | null {
    return selectPrimaryHand(hands, this.primaryFace.anchor);
  }

  private async checkAssetsInstalled(manifestUrl: string): Promise<void> {
    let status: number;
    try {
      // Only presence matters: a cached copy is fine and the content is never read.
      ({ status } = await this.environment.fetch(manifestUrl, { cache: 'force-cache' }));
    } catch (cause) {
      throw new Error(ASSETS_MISSING_TEXT, { cause });
    }
    if (status < 200 || status > 299) throw new Error(ASSETS_MISSING_TEXT);
  }

  private readonly tick = (frameTimeMs: number): void => {
    const face = this.faceLandmarker;
    const hand = this.handLandmarker;
    if (!this.isRunning || !face || !hand) return;
    this.frameId = this.environment.requestFrame(this.tick);
    if (this.rebuildingOnCpu || this.video.readyState < HAVE_CURRENT_DATA) return;
    // Counted from this frame, not from an ideal schedule: the rate never exceeds the cap, and the
    // landmarkers always see strictly increasing timestamps. A landmarker still at work on an
    // earlier frame gets none: frames would only queue up behind it and grow stale.
    const faceDue = !this.faceBusy && frameTimeMs - this.lastFaceAt >= 1000 / this.targetFps;
    // The hand's cap is kept in time, on its own schedule: the face never waits for it.
    const handDue = this.handTracking && !this.handBusy && frameTimeMs - this.lastHandAt >= 1000 / this.handFps;
    // On the page's thread a detection holds the page until it is done, and the web view gives up
    // on a page that stops answering for a few seconds: there the two take turns, one detection
    // an animation frame, so the page is never held for both at once on a slow machine.
    const takeTurns = face.readsVideo === true && hand.readsVideo === true;
    const runFace = faceDue && !(takeTurns && handDue && this.handsTurn);
    const runHand = handDue && !(takeTurns && runFace);
    if (runFace) {
      this.lastFaceAt = frameTimeMs;
      void this.trackFace(frameTimeMs, face);
    }
    if (!this.handTracking) {
      this.lastHandLandmarks = null;
    } else if (runHand) {
      this.lastHandAt = frameTimeMs;
      void this.trackHand(frameTimeMs, hand);
    }
    if (runFace) this.handsTurn = true;
    else if (runHand) this.handsTurn = false;
  };

  /** Detects the face on this frame, then runs the engine with the latest hand. */
  private async trackFace(frameTimeMs: number, landmarker: FrameLandmarker<FaceDetection>): Promise<void> {
    const run = this.runCount;
    this.faceBusy = true;
    let detecting = true;
    try {
      const faces = await this.detect(landmarker, frameTimeMs);
      detecting = false;
      if (run !== this.runCount || landmarker !== this.faceLandmarker) return;
      const faceLandmarks = faces.faceLandmarks ?? [];
      const primary = this.selectPrimaryFaceIndex(faceLandmarks);
      const faceInput: FaceFrameInput =
        primary === null
          ? NO_FACE
          : {
              landmarks: faceLandmarks[primary] ?? null,
              blendshapes: faces.faceBlendshapes?.[primary]?.categories ?? null,
              transformationMatrix: faces.facialTransformationMatrixes?.[primary] ?? null,
            };
      // The hand of the latest detection: the engine always sees the newest one.
      const hand = this.handTracking ? this.lastHandLandmarks : null;
      const snapshot = this.engine.process(faceInput, { landmarks: hand }, frameTimeMs);
      this.options.onSnapshot(snapshot);
    } catch (error) {
      this.frameFailed(error, run, landmarker, detecting);
    } finally {
      this.faceBusy = false;
    }
  }

  /** Detects the hand on this frame; the result waits for the next face snapshot. */
  private async trackHand(frameTimeMs: number, landmarker: FrameLandmarker<HandDetection>): Promise<void> {
    const run = this.runCount;
    this.handBusy = true;
    let detecting = true;
    try {
      const hands = await this.detect(landmarker, frameTimeMs);
      detecting = false;
      if (run !== this.runCount || landmarker !== this.handLandmarker || !this.handTracking) return;
      this.lastHandLandmarks = this.selectPrimaryHand(hands.landmarks ?? []);
    } catch (error) {
      this.frameFailed(error, run, landmarker, detecting);
    } finally {
      this.handBusy = false;
    }
  }

  /**
   * A landmarker on the page's thread reads the video element itself; one in a worker gets the
   * frame taken here, synchronously within the animation frame whose time it carries.
   */
  private detect<Result>(landmarker: FrameLandmarker<Result>, frameTimeMs: number): Promise<Result> {
    if (landmarker.readsVideo) return landmarker.detect(this.video, frameTimeMs);
    return this.environment.captureFrame(this.video).then((frame) => landmarker.detect(frame, frameTimeMs));
  }

  private frameFailed(error: unknown, run: number, landmarker: FrameLandmarker<unknown>, detecting: boolean): void {
    // Answers to frames of an earlier run, or of a landmarker replaced or closed since, are dropped.
    if (run !== this.runCount) return;
    if (landmarker !== this.faceLandmarker && landmarker !== this.handLandmarker) return;
    // A GPU delegate that loaded but cannot run (no usable GL context in the web view) fails on
    // its first detection: the landmarkers are rebuilt on the CPU instead of failing every frame.
    if (detecting && this.startCpuRebuild()) return;
    this.reportFrameError(error);
  }

  /** Starts rebuilding the GPU landmarkers on the CPU; false when none runs on the GPU. */
  private startCpuRebuild(): boolean {
    if (this.faceDelegateStatus !== 'GPU' && this.handDelegateStatus !== 'GPU') return false;
    if (!this.fileset) return false;
    // The other landmarker's detection failing meanwhile belongs to the rebuild under way.
    if (this.rebuildingOnCpu) return true;
    // Tried once: a rebuild that failed is reported, and later failures are the frames' own.
    if (this.cpuRebuildTried) return false;
    this.cpuRebuildTried = true;
    this.rebuildingOnCpu = true;
    void this.rebuildOnCpu(this.fileset).finally(() => {
      this.rebuildingOnCpu = false;
    });
    return true;
  }

  private async rebuildOnCpu(fileset: VisionFileset): Promise<void> {
    const closesBefore = this.closeCount;
    const { vision } = this.environment;
    try {
      if (this.faceDelegateStatus === 'GPU') {
        const face = await vision.createFaceLandmarker(fileset, faceLandmarkerOptions(this.options.assets, 'CPU'));
        if (this.closeCount !== closesBefore) return face.close();
        this.faceLandmarker?.close();
        this.faceLandmarker = face;
        this.faceDelegateStatus = 'CPU';
      }
      if (this.handDelegateStatus === 'GPU') {
        const hand = await vision.createHandLandmarker(fileset, handLandmarkerOptions(this.options.assets, 'CPU'));
        if (this.closeCount !== closesBefore) return hand.close();
        this.handLandmarker?.close();
        this.handLandmarker = hand;
        this.handDelegateStatus = 'CPU';
      }
      this.options.onDiagnostics?.({
        faceDelegate: this.faceDelegateStatus as LandmarkerDelegate,
        handDelegate: this.handDelegateStatus as LandmarkerDelegate,
      });
    } catch (error) {
      this.reportFrameError(error, UNKNOWN_RUNTIME_ERROR);
    }
  }

  private reportFrameError(error: unknown, fallbackText = UNKNOWN_FRAME_ERROR): void {
    try {
      this.options.onError?.(error instanceof Error ? error : new Error(fallbackText));
    } catch {
      // A failing error listener must not end the loop.
    }
  }
}

/** Tries the GPU first and, on any failure, the CPU with otherwise identical options. */
async function withDelegateFallback<T>(
  create: (delegate: LandmarkerDelegate) => Promise<T>,
): Promise<{ landmarker: T; delegate: LandmarkerDelegate }> {
  try {
    return { landmarker: await create('GPU'), delegate: 'GPU' };
  } catch {
    return { landmarker: await create('CPU'), delegate: 'CPU' };
  }
}

export function faceLandmarkerOptions(assets: VisionAssets, delegate: LandmarkerDelegate): FaceLandmarkerOptions {
  return {
    baseOptions: { modelAssetPath: assets.faceModelUrl, delegate },
    runningMode: 'VIDEO',
    numFaces: 2,
    outputFaceBlendshapes: true,
    outputFacialTransformationMatrixes: true,
    minFaceDetectionConfidence: 0.52,
    minFacePresenceConfidence: 0.52,
    minTrackingConfidence: 0.52,
  };
}

export function handLandmarkerOptions(assets: VisionAssets, delegate: LandmarkerDelegate): HandLandmarkerOptions {
  return {
    baseOptions: { modelAssetPath: assets.handModelUrl, delegate },
    runningMode: 'VIDEO',
    numHands: 1,
    minHandDetectionConfidence: 0.55,
    minHandPresenceConfidence: 0.55,
    minTrackingConfidence: 0.55,
  };
}
