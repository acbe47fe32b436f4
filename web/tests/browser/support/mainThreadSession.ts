/**
 * The tracking session as it ran before its landmarkers moved into workers: both detections, the
 * engine and the listener in one synchronous step on the page's thread, the hand only inside a
 * processed face frame. Kept unchanged as the reference for the benchmark and for the test that
 * the engine's results stay the same; the program uses tracking/trackingSession.ts.
 */
import type { EngineConfigPatch } from '../../../tracking/engineConfig';
import { GestureEngine, type EngineSnapshot } from '../../../tracking/gestureEngine';
import type { LandmarkList } from '../../../tracking/math';
import { PrimaryFaceSelector, selectPrimaryHand } from '../../../tracking/primarySelection';
import type { FaceFrameInput } from '../../../tracking/types';
import type { VisionAssets } from '../../../tracking/visionAssets';
import {
  mediaPipeVision,
  type FaceDetection,
  type FaceLandmarkerOptions,
  type HandDetection,
  type HandLandmarkerOptions,
  type Landmarker,
  type LandmarkerDelegate,
  type VisionFileset,
  type VisionRuntime,
} from '../../../tracking/visionRuntime';
import { isHandGesture, type GestureKey } from '../../../tracking/vocabulary';

export type { VisionAssets } from '../../../tracking/visionAssets';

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
export interface MainThreadEnvironment {
  vision: VisionRuntime;
  requestFrame(callback: (frameTimeMs: number) => void): number;
  cancelFrame(id: number): void;
  /** The page's monotonic clock, the one animation-frame timestamps use. */
  now(): number;
  fetch(url: string, init: RequestInit): Promise<Pick<Response, 'status'>>;
}

const browserEnvironment: MainThreadEnvironment = {
  vision: mediaPipeVision,
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (id) => cancelAnimationFrame(id),
  now: () => performance.now(),
  fetch: (url, init) => fetch(url, init),
};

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

export class MainThreadSession {
  readonly targetFps: number;
  readonly handFps: number;
  readonly forceHandTracking: boolean;
  private readonly engine: GestureEngine;
  private readonly environment: MainThreadEnvironment;
  private readonly primaryFace = new PrimaryFaceSelector();
  private faceLandmarker: Landmarker<FaceDetection> | null = null;
  private handLandmarker: Landmarker<HandDetection> | null = null;
  private frameId: number | null = null;
  private isRunning = false;
  private lastFaceAt = 0;
  private lastHandAt = 0;
  private lastHandLandmarks: LandmarkList | null = null;
  private enabledGestures: GestureKey[] | null;
  private handTracking: boolean;
  private faceDelegateStatus: DelegateStatus = 'UNKNOWN';
  private handDelegateStatus: DelegateStatus = 'UNKNOWN';
  /** Raised by `close`, so that an `initialize` still loading does not keep what it creates. */
  private closeCount = 0;

  constructor(
    private readonly video: HTMLVideoElement,
    private readonly options: TrackingSessionOptions,
    environment: Partial<MainThreadEnvironment> = {},
  ) {
    this.environment = { ...browserEnvironment, ...environment };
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

  async createFaceLandmarker(fileset: VisionFileset): Promise<Landmarker<FaceDetection>> {
    const { landmarker, delegate } = await withDelegateFallback((delegate) =>
      this.environment.vision.createFaceLandmarker(fileset, faceLandmarkerOptions(this.options.assets, delegate)),
    );
    this.faceDelegateStatus = delegate;
    return landmarker;
  }

  async createHandLandmarker(fileset: VisionFileset): Promise<Landmarker<HandDetection>> {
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
    // landmarkers always see strictly increasing timestamps.
    if (frameTimeMs - this.lastFaceAt < 1000 / this.targetFps) return;
    this.lastFaceAt = frameTimeMs;
    try {
      this.processFrame(frameTimeMs, face, hand);
    } catch (error) {
      this.options.onError?.(error instanceof Error ? error : new Error(UNKNOWN_FRAME_ERROR));
    }
  };

  private processFrame(
    frameTimeMs: number,
    faceLandmarker: Landmarker<FaceDetection>,
    handLandmarker: Landmarker<HandDetection>,
  ): void {
    const faces = faceLandmarker.detect(this.video, frameTimeMs);
    const faceLandmarks = faces.faceLandmarks ?? [];
    const primary = this.selectPrimaryFaceIndex(faceLandmarks, frameTimeMs);

    if (this.handTracking && frameTimeMs - this.lastHandAt >= 1000 / this.handFps) {
      const hands = handLandmarker.detect(this.video, frameTimeMs);
      this.lastHandLandmarks = this.selectPrimaryHand(hands.landmarks ?? []);
      this.lastHandAt = frameTimeMs;
    } else if (!this.handTracking) {
      this.lastHandLandmarks = null;
    }
    // Otherwise the hand of the last detection is used again: the engine always sees the latest.

    const faceInput: FaceFrameInput =
      primary === null
        ? NO_FACE
        : {
            landmarks: faceLandmarks[primary] ?? null,
            blendshapes: faces.faceBlendshapes?.[primary]?.categories ?? null,
            transformationMatrix: faces.facialTransformationMatrixes?.[primary] ?? null,
          };
    const snapshot = this.engine.process(faceInput, { landmarks: this.lastHandLandmarks }, frameTimeMs);
    this.options.onSnapshot(snapshot);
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
