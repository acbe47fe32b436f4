/**
 * Connects the camera preview to the gesture engine: loads the face and hand landmarkers (each in
 * a worker of its own), samples the playing video on animation frames at capped rates, picks the
 * user's face and hand and hands every engine snapshot to the listener.
 *
 * The page's thread only takes frames and runs the engine. The face and the hand landmarker work
 * side by side, each on at most one frame at a time: a face frame never waits for a hand
 * detection in a worker, and its snapshot carries the newest hand detected on a frame not later
 * than its own. Where both landmarkers run on the page's thread, both detections of a frame are
 * done within it, and its snapshot carries that very frame's hand.
 */
import type { EngineConfigPatch } from './engineConfig';
import { GestureEngine, type EngineSnapshot } from './gestureEngine';
import type { LandmarkList } from './math';
import { PrefetchedModels, type ModelFetch } from './modelPrefetch';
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
import { checkVision, workerVision, type FrameLandmarker, type TrackingVision } from './workerVision';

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
  /**
   * Only loads the landmarkers, to show that the engine works here (the start-up self-check):
   * they load where their memory is given back when the session closes (a worker of their own,
   * see `checkVision`), and `start` is refused.
   */
  checkOnly?: boolean;
  onSnapshot: (snapshot: EngineSnapshot) => void;
  /** Called once, when both landmarkers exist. */
  onDiagnostics?: (diagnostics: TrackingDiagnostics) => void;
  /** Called when processing one frame fails; the loop goes on. */
  onError?: (error: Error) => void;
}

/** What the session takes from the page; tests replace the parts they drive. */
export interface TrackingEnvironment {
  vision: TrackingVision;
  /** The landmarkers of one `checkOnly` session. */
  checkVision(): TrackingVision;
  /** Takes the video's current frame; called in the animation frame it belongs to. */
  captureFrame(video: HTMLVideoElement): Promise<ImageBitmap>;
  requestFrame(callback: (frameTimeMs: number) => void): number;
  cancelFrame(id: number): void;
  /** The page's monotonic clock, the one animation-frame timestamps use. */
  now(): number;
  fetch: ModelFetch;
}

/** One set of workers for every session of the page, so that sessions can share a worker. */
let pageVision: TrackingVision | null = null;

const browserEnvironment = (): TrackingEnvironment => ({
  vision: (pageVision ??= workerVision()),
  checkVision: () => checkVision(),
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
export const CHECK_ONLY_TEXT = 'A tracking session that only checks the engine cannot start.';
const UNKNOWN_RUNTIME_ERROR = 'Unknown tracking engine error';
const UNKNOWN_FRAME_ERROR = 'Unknown MediaPipe tracking error';

/** HTMLMediaElement.HAVE_CURRENT_DATA: the element can show the current frame. */
const HAVE_CURRENT_DATA = 2;
const DEFAULT_TARGET_FPS = 30;
const DEFAULT_HAND_FPS = 18;
/** Hands detected since the last face frame; a face frame further behind than this is rare. */
const MAX_RECENT_HANDS = 8;
const NO_FACE: FaceFrameInput = { landmarks: null, blendshapes: null, transformationMatrix: null };

type LandmarkerKind = 'face' | 'hand';

/** The primary hand of one hand detection, by the time of the frame it was detected on. */
interface HandOfFrame {
  frameTimeMs: number;
  landmarks: LandmarkList | null;
}

/** Where a frame's processing failed: taking the frame, the detection, or the engine after it. */
type FrameStep = 'capture' | 'detect' | 'engine';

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
  private readonly vision: TrackingVision;
  private readonly primaryFace = new PrimaryFaceSelector();
  private faceLandmarker: FrameLandmarker<FaceDetection> | null = null;
  private handLandmarker: FrameLandmarker<HandDetection> | null = null;
  private frameId: number | null = null;
  private isRunning = false;
  private lastFaceAt = 0;
  private lastHandAt = 0;
  /**
   * The primary hands of the latest detections, oldest first: the newest one whose frame is not
   * later than the face's goes into the face's snapshot. Older ones are dropped once a face frame
   * has passed them.
   */
  private recentHands: HandOfFrame[] = [];
  /**
   * The hand detection under way on the page's thread. It was done within the animation frame
   * that also took the face; the face of that frame waits only for its answer to be delivered.
   */
  private handInPage: { frameTimeMs: number; answered: Promise<void> } | null = null;
  /** A detection of this landmarker is under way; it gets no further frame until it answers. */
  private faceBusy = false;
  private handBusy = false;
  /** Raised by every `stop`, so that answers to frames taken before it are dropped. */
  private runCount = 0;
  private enabledGestures: GestureKey[] | null;
  private handTracking: boolean;
  private faceDelegateStatus: DelegateStatus = 'UNKNOWN';
  private handDelegateStatus: DelegateStatus = 'UNKNOWN';
  /** Raised by `close`, so that an `initialize` still loading does not keep what it creates. */
  private closeCount = 0;
  private fileset: VisionFileset | null = null;
  /** Landmarkers that have answered a detection: from then on a failure is the frame's own. */
  private readonly detectedOnce = new WeakSet<FrameLandmarker<unknown>>();
  /** Landmarkers being rebuilt on the CPU (their frames are skipped meanwhile), and those tried. */
  private readonly rebuildingOnCpu = new Set<LandmarkerKind>();
  private readonly cpuRebuildTried = new Set<LandmarkerKind>();

  constructor(
    private readonly video: HTMLVideoElement,
    private readonly options: TrackingSessionOptions,
    environment: Partial<TrackingEnvironment> = {},
  ) {
    this.environment = { ...browserEnvironment(), ...environment };
    this.vision = options.checkOnly ? this.environment.checkVision() : this.environment.vision;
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
    // The models come while the installation is checked; unused, they are let go.
    const prefetch = this.prefetchModels();
    if (manifestUrl) await this.checkAssetsInstalled(manifestUrl);
    let models: PrefetchedModels | null = null;
    try {
      models = await prefetch;
      if (closedMeanwhile()) return;
      const fileset = await this.vision.resolveFileset(wasmRoot);
      if (closedMeanwhile()) return;
      this.fileset = fileset;
      const face = await this.createFaceLandmarker(fileset, models?.take('face'));
      // Released at once when the session was closed while it loaded: nothing may keep it.
      if (closedMeanwhile()) {
        face.close();
        return;
      }
      this.faceLandmarker?.close();
      this.faceLandmarker = face;
      const hand = await this.createHandLandmarker(fileset, models?.take('hand'));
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
    } finally {
      models?.drop();
    }
  }

  /**
   * Both models, fetched from now on, where the landmarkers take their models' bytes (on the
   * page's thread); null where they fetch their own, and for the engine check, which keeps its
   * models' memory inside its worker.
   */
  private async prefetchModels(): Promise<PrefetchedModels | null> {
    if (this.options.checkOnly || !(await this.vision.takesModelBytes?.())) return null;
    const { faceModelUrl, handModelUrl } = this.options.assets;
    return new PrefetchedModels({ face: faceModelUrl, hand: handModelUrl }, this.environment.fetch);
  }

  /** `modelBytes`: the model fetched already or on its way; without, the landmarker fetches it. */
  async createFaceLandmarker(
    fileset: VisionFileset,
    modelBytes?: Promise<Uint8Array>,
  ): Promise<FrameLandmarker<FaceDetection>> {
    const { landmarker, delegate } = await withDelegateFallback((delegate) =>
      this.vision.createFaceLandmarker(fileset, faceLandmarkerOptions(this.options.assets, delegate, modelBytes)),
    );
    this.faceDelegateStatus = delegate;
    return landmarker;
  }

  async createHandLandmarker(
    fileset: VisionFileset,
    modelBytes?: Promise<Uint8Array>,
  ): Promise<FrameLandmarker<HandDetection>> {
    const { landmarker, delegate } = await withDelegateFallback((delegate) =>
      this.vision.createHandLandmarker(fileset, handLandmarkerOptions(this.options.assets, delegate, modelBytes)),
    );
    this.handDelegateStatus = delegate;
    return landmarker;
  }

  start(): void {
    if (this.options.checkOnly) throw new Error(CHECK_ONLY_TEXT);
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
    this.recentHands = [];
    this.handInPage = null;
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

  selectPrimaryFaceIndex(faces: readonly (LandmarkList | null | undefined)[], frameTimeMs: number): number | null {
    return this.primaryFace.select(faces, frameTimeMs);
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
    if (this.video.readyState < HAVE_CURRENT_DATA) return;
    // Counted from this frame, not from an ideal schedule: the rate never exceeds the cap, and the
    // landmarkers always see strictly increasing timestamps. A landmarker still at work on an
    // earlier frame gets none: frames would only queue up behind it and grow stale.
    if (!this.faceBusy && !this.rebuildingOnCpu.has('face') && frameTimeMs - this.lastFaceAt >= 1000 / this.targetFps) {
      this.lastFaceAt = frameTimeMs;
      void this.trackFace(frameTimeMs, face);
    }
    if (!this.handTracking) {
      this.recentHands = [];
    } else if (
      !this.handBusy &&
      !this.rebuildingOnCpu.has('hand') &&
      frameTimeMs - this.lastHandAt >= 1000 / this.handFps
    ) {
      // The hand's cap is kept in time, on its own schedule: the face never waits for it.
      this.lastHandAt = frameTimeMs;
      void this.trackHand(frameTimeMs, hand);
    }
  };

  /** Detects the face on this frame, then runs the engine with the hand of this frame or before. */
  private async trackFace(frameTimeMs: number, landmarker: FrameLandmarker<FaceDetection>): Promise<void> {
    const run = this.runCount;
    this.faceBusy = true;
    const step: { at: FrameStep } = { at: 'capture' };
    try {
      const faces = await this.detect(landmarker, frameTimeMs, step);
      step.at = 'engine';
      this.detectedOnce.add(landmarker);
      const handInPage = this.handInPage;
      if (handInPage && handInPage.frameTimeMs <= frameTimeMs) await handInPage.answered;
      if (run !== this.runCount || landmarker !== this.faceLandmarker) return;
      const faceLandmarks = faces.faceLandmarks ?? [];
      const primary = this.selectPrimaryFaceIndex(faceLandmarks, frameTimeMs);
      const faceInput: FaceFrameInput =
        primary === null
          ? NO_FACE
          : {
              landmarks: faceLandmarks[primary] ?? null,
              blendshapes: faces.faceBlendshapes?.[primary]?.categories ?? null,
              transformationMatrix: faces.facialTransformationMatrixes?.[primary] ?? null,
            };
      const hand = this.handTracking ? this.handUpTo(frameTimeMs) : null;
      const snapshot = this.engine.process(faceInput, { landmarks: hand }, frameTimeMs);
      this.options.onSnapshot(snapshot);
    } catch (error) {
      this.frameFailed(error, run, 'face', landmarker, step.at);
    } finally {
      this.faceBusy = false;
    }
  }

  /** Detects the hand on this frame; the face snapshot of this frame or a later one takes it. */
  private async trackHand(frameTimeMs: number, landmarker: FrameLandmarker<HandDetection>): Promise<void> {
    const run = this.runCount;
    this.handBusy = true;
    const step: { at: FrameStep } = { at: 'capture' };
    let answered = (): void => {};
    if (landmarker.readsVideo) {
      this.handInPage = { frameTimeMs, answered: new Promise<void>((resolve) => (answered = resolve)) };
    }
    try {
      const hands = await this.detect(landmarker, frameTimeMs, step);
      step.at = 'engine';
      this.detectedOnce.add(landmarker);
      if (run !== this.runCount || landmarker !== this.handLandmarker || !this.handTracking) return;
      this.recentHands.push({ frameTimeMs, landmarks: this.selectPrimaryHand(hands.landmarks ?? []) });
      // Bounded while no face frame takes them (a face that keeps failing).
      if (this.recentHands.length > MAX_RECENT_HANDS) this.recentHands.shift();
    } catch (error) {
      this.frameFailed(error, run, 'hand', landmarker, step.at);
    } finally {
      this.handBusy = false;
      if (this.handInPage?.frameTimeMs === frameTimeMs) this.handInPage = null;
      answered();
    }
  }

  /**
   * The newest hand detected on a frame not later than this face frame (none before the first).
   * Face frames only move forward, so the hands before the chosen one are no longer needed.
   */
  private handUpTo(frameTimeMs: number): LandmarkList | null {
    let newest = -1;
    while (newest + 1 < this.recentHands.length && this.recentHands[newest + 1].frameTimeMs <= frameTimeMs) newest += 1;
    if (newest < 0) return null;
    this.recentHands.splice(0, newest);
    return this.recentHands[0].landmarks;
  }

  /**
   * A landmarker on the page's thread reads the video element itself; one in a worker gets the
   * frame taken here, synchronously within the animation frame whose time it carries.
   */
  private async detect<Result>(
    landmarker: FrameLandmarker<Result>,
    frameTimeMs: number,
    step: { at: FrameStep },
  ): Promise<Result> {
    step.at = 'capture';
    const frame = landmarker.readsVideo ? this.video : await this.environment.captureFrame(this.video);
    step.at = 'detect';
    return landmarker.detect(frame, frameTimeMs);
  }

  private frameFailed(
    error: unknown,
    run: number,
    kind: LandmarkerKind,
    landmarker: FrameLandmarker<unknown>,
    step: FrameStep,
  ): void {
    // Answers to frames of an earlier run, or of a landmarker replaced or closed since, are dropped.
    if (run !== this.runCount) return;
    if (landmarker !== (kind === 'face' ? this.faceLandmarker : this.handLandmarker)) return;
    // A GPU delegate that loaded but cannot run (no usable GL context in the web view) fails on
    // its very first detection: that landmarker is rebuilt on the CPU instead of failing every
    // frame. After one good detection a failure (also a frame that could not be taken) is the
    // frame's own: it is reported and the delegate stays.
    if (step === 'detect' && !this.detectedOnce.has(landmarker) && this.startCpuRebuild(kind)) return;
    this.reportFrameError(error);
  }

  private delegateOf(kind: LandmarkerKind): DelegateStatus {
    return kind === 'face' ? this.faceDelegateStatus : this.handDelegateStatus;
  }

  /** Starts rebuilding this GPU landmarker on the CPU; false when it does not run on the GPU. */
  private startCpuRebuild(kind: LandmarkerKind): boolean {
    if (this.delegateOf(kind) !== 'GPU' || !this.fileset) return false;
    if (this.rebuildingOnCpu.has(kind)) return true;
    // Tried once: a rebuild that failed is reported, and later failures are the frames' own.
    if (this.cpuRebuildTried.has(kind)) return false;
    this.cpuRebuildTried.add(kind);
    this.rebuildingOnCpu.add(kind);
    void this.rebuildOnCpu(kind, this.fileset);
    return true;
  }

  private async rebuildOnCpu(kind: LandmarkerKind, fileset: VisionFileset): Promise<void> {
    const closesBefore = this.closeCount;
    const { vision } = this;
    let rebuilt = false;
    try {
      if (kind === 'face') {
        const face = await vision.createFaceLandmarker(fileset, faceLandmarkerOptions(this.options.assets, 'CPU'));
        if (this.closeCount !== closesBefore) return face.close();
        this.faceLandmarker?.close();
        this.faceLandmarker = face;
        this.faceDelegateStatus = 'CPU';
      } else {
        const hand = await vision.createHandLandmarker(fileset, handLandmarkerOptions(this.options.assets, 'CPU'));
        if (this.closeCount !== closesBefore) return hand.close();
        this.handLandmarker?.close();
        this.handLandmarker = hand;
        this.handDelegateStatus = 'CPU';
      }
      rebuilt = true;
    } catch (error) {
      this.reportFrameError(error, UNKNOWN_RUNTIME_ERROR);
    } finally {
      this.rebuildingOnCpu.delete(kind);
    }
    // The landmarkers as they now are, once: when both are rebuilt side by side, after the last.
    if (!rebuilt || this.rebuildingOnCpu.size > 0) return;
    try {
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
    // No GPU here: the CPU runs the same model, and the diagnostics name the delegate.
    return { landmarker: await create('CPU'), delegate: 'CPU' };
  }
}

/** Model bytes given are tried with both delegates: MediaPipe copies them and leaves them as they were. */
export function faceLandmarkerOptions(
  assets: VisionAssets,
  delegate: LandmarkerDelegate,
  modelBytes?: Promise<Uint8Array>,
): FaceLandmarkerOptions {
  return {
    baseOptions: { modelAssetPath: assets.faceModelUrl, delegate, ...(modelBytes ? { modelBytes } : {}) },
    runningMode: 'VIDEO',
    numFaces: 2,
    outputFaceBlendshapes: true,
    outputFacialTransformationMatrixes: true,
    minFaceDetectionConfidence: 0.52,
    minFacePresenceConfidence: 0.52,
    minTrackingConfidence: 0.52,
  };
}

export function handLandmarkerOptions(
  assets: VisionAssets,
  delegate: LandmarkerDelegate,
  modelBytes?: Promise<Uint8Array>,
): HandLandmarkerOptions {
  return {
    baseOptions: { modelAssetPath: assets.handModelUrl, delegate, ...(modelBytes ? { modelBytes } : {}) },
    runningMode: 'VIDEO',
    numHands: 1,
    minHandDetectionConfidence: 0.55,
    minHandPresenceConfidence: 0.55,
    minTrackingConfidence: 0.55,
  };
}
