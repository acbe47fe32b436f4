// Test page bundle: the real camera functions, tracking session, engine and MediaPipe runtime,
// driven by the browser tests and the benchmarks through `window.wrenlowTracking`. Each run picks
// the program's session (landmarkers in workers) or the earlier one with every detection on the
// page's thread, so both can be measured and compared in one page.
import { identifyCamera, listCameras, openCamera, stopStream } from '../../../tracking/camera';
import type { EngineConfigPatch } from '../../../tracking/engineConfig';
import { GestureEngine, type EngineSnapshot } from '../../../tracking/gestureEngine';
import { TrackingSession, type TrackingDiagnostics, type TrackingEnvironment } from '../../../tracking/trackingSession';
import type { FaceFrameInput, HandFrameInput } from '../../../tracking/types';
import { visionAssetPaths, type VisionAssets } from '../../../tracking/visionAssets';
import { mediaPipeVision, type Landmarker, type VisionRuntime } from '../../../tracking/visionRuntime';
import { workerVision, type FrameLandmarker, type TrackingVision } from '../../../tracking/workerVision';
import { MainThreadSession } from './mainThreadSession';

export type SessionKind = 'workers' | 'main-thread';

interface SessionChoice {
  /** 'workers' (the program's session) by default. */
  session?: SessionKind;
  /** The worker script to use instead of the one bundled with this page (the program's own). */
  workerUrl?: string;
}

export interface ClipRunOptions extends SessionChoice {
  durationMs: number;
  assets?: VisionAssets;
  targetFps?: number;
  handFps?: number;
  forceHandTracking?: boolean;
  engine?: EngineConfigPatch;
  /**
   * Refuse the GPU delegate, as a web view without a usable GPU does. Headless Chromium runs the
   * GPU delegate on its software rasteriser at about one frame a second, far too slow to test on.
   */
  refuseGpu?: boolean;
  /**
   * Stop as soon as all of these hold (checked every 50 ms), with `durationMs` as the limit: a
   * loaded machine only takes longer to get there. `frames` keeps a presence ratio from being
   * decided by a handful of frames after a slow first detection.
   */
  until?: { frames?: number; faceFrames?: number; handFrames?: number; baselineReady?: boolean; fired?: string[] };
  /**
   * Open the camera only once the session is initialized, so the clip plays from its start when
   * tracking begins (the camera restarts its clip when it is opened).
   */
  cameraAfterInitialize?: boolean;
}

interface DetectTiming {
  startedAt: number;
  durationMs: number;
  answeredAt: number;
}

interface Recorder {
  face: DetectTiming[];
  hand: DetectTiming[];
  faces: FaceFrameInput[];
  hands: HandFrameInput[];
  /** Detections asked for and not yet answered. */
  pending: number;
  /** Where each landmarker runs: 'worker', or 'page' where the workers cannot draw. */
  placement: { face?: 'worker' | 'page'; hand?: 'worker' | 'page' };
}

const newRecorder = (): Recorder => ({ face: [], hand: [], faces: [], hands: [], pending: 0, placement: {} });

const refuse = (refuseGpu: boolean, delegate: string) => {
  if (refuseGpu && delegate === 'GPU') throw new Error('GPU delegate refused by the test page');
};

const keepFace = (recorder: Recorder) => (result: import('../../../tracking/visionRuntime').FaceDetection) =>
  recorder.faces.push({
    landmarks: result.faceLandmarks?.[0] ?? null,
    blendshapes: result.faceBlendshapes?.[0]?.categories ?? null,
    transformationMatrix: result.facialTransformationMatrixes?.[0] ?? null,
  });
const keepHand = (recorder: Recorder) => (result: import('../../../tracking/visionRuntime').HandDetection) =>
  recorder.hands.push({ landmarks: result.landmarks?.[0] ?? null });

/** The in-thread runtime of the earlier session, timing every detection. */
function timedInThreadVision(recorder: Recorder, refuseGpu: boolean): VisionRuntime {
  const timed = <R>(landmarker: Landmarker<R>, timings: DetectTiming[], keep: (result: R) => void): Landmarker<R> => ({
    detect(frame, tMs) {
      const startedAt = performance.now();
      const result = landmarker.detect(frame, tMs);
      const answeredAt = performance.now();
      timings.push({ startedAt, durationMs: answeredAt - startedAt, answeredAt });
      keep(result);
      return result;
    },
    close: () => landmarker.close(),
  });
  return {
    resolveFileset: (root) => mediaPipeVision.resolveFileset(root),
    async createFaceLandmarker(fileset, options) {
      refuse(refuseGpu, options.baseOptions.delegate);
      return timed(await mediaPipeVision.createFaceLandmarker(fileset, options), recorder.face, keepFace(recorder));
    },
    async createHandLandmarker(fileset, options) {
      refuse(refuseGpu, options.baseOptions.delegate);
      return timed(await mediaPipeVision.createHandLandmarker(fileset, options), recorder.hand, keepHand(recorder));
    },
  };
}

/** The workers, timing every detection from the frame's hand-over to its answer. */
function timedWorkerVision(recorder: Recorder, refuseGpu: boolean, workerUrl?: string): TrackingVision {
  const vision = workerVision(workerUrl ? () => new Worker(workerUrl, { name: 'wrenlow-landmarker' }) : undefined);
  const timed = <R>(
    landmarker: FrameLandmarker<R>,
    timings: DetectTiming[],
    keep: (result: R) => void,
  ): FrameLandmarker<R> => ({
    readsVideo: landmarker.readsVideo,
    async detect(frame, tMs) {
      const startedAt = performance.now();
      recorder.pending += 1;
      try {
        const result = await landmarker.detect(frame, tMs);
        const answeredAt = performance.now();
        timings.push({ startedAt, durationMs: answeredAt - startedAt, answeredAt });
        keep(result);
        return result;
      } finally {
        recorder.pending -= 1;
      }
    },
    close: () => landmarker.close(),
  });
  return {
    takesModelBytes: async () => (await vision.takesModelBytes?.()) ?? false,
    resolveFileset: (root) => vision.resolveFileset(root),
    async createFaceLandmarker(fileset, options) {
      refuse(refuseGpu, options.baseOptions.delegate);
      const landmarker = await vision.createFaceLandmarker(fileset, options);
      recorder.placement.face = landmarker.readsVideo ? 'page' : 'worker';
      return timed(landmarker, recorder.face, keepFace(recorder));
    },
    async createHandLandmarker(fileset, options) {
      refuse(refuseGpu, options.baseOptions.delegate);
      const landmarker = await vision.createHandLandmarker(fileset, options);
      recorder.placement.hand = landmarker.readsVideo ? 'page' : 'worker';
      return timed(landmarker, recorder.hand, keepHand(recorder));
    },
  };
}

type AnySession = Pick<TrackingSession, 'initialize' | 'start' | 'stop' | 'close'>;

interface SessionParts {
  video: HTMLVideoElement;
  options: ConstructorParameters<typeof TrackingSession>[1];
  recorder: Recorder;
  refuseGpu: boolean;
  environment?: Partial<TrackingEnvironment>;
  captures: number[];
}

/** Builds the chosen session; frames taken from the video are timed on the page's thread. */
function createSession(choice: SessionChoice, parts: SessionParts): AnySession {
  const { video, options, recorder, refuseGpu, environment = {}, captures } = parts;
  if (choice.session === 'main-thread') {
    return new MainThreadSession(video, options, {
      ...environment,
      vision: timedInThreadVision(recorder, refuseGpu),
    } as never);
  }
  return new TrackingSession(video, options, {
    ...environment,
    vision: timedWorkerVision(recorder, refuseGpu, choice.workerUrl),
    captureFrame: async (source) => {
      const startedAt = performance.now();
      recorder.pending += 1;
      const frame = createImageBitmap(source);
      captures.push(performance.now() - startedAt);
      try {
        return await frame;
      } finally {
        recorder.pending -= 1;
      }
    },
  });
}

const median = (values: readonly number[]): number => {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const mean = (values: readonly number[]): number =>
  values.length === 0 ? 0 : values.reduce((sum, v) => sum + v, 0) / values.length;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The page thread's longest tasks (where the browser reports them) and longest frame gap. */
function watchMainThread() {
  let longestTaskMs: number | null = null;
  let observer: PerformanceObserver | null = null;
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    longestTaskMs = 0;
    observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longestTaskMs = Math.max(longestTaskMs ?? 0, entry.duration);
    });
    observer.observe({ type: 'longtask' });
  }
  let longestFrameGapMs = 0;
  let last = performance.now();
  let watching = true;
  const onFrame = (now: number) => {
    longestFrameGapMs = Math.max(longestFrameGapMs, now - last);
    last = now;
    if (watching) requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  return {
    finish() {
      watching = false;
      observer?.disconnect();
      return { longestTaskMs, longestFrameGapMs };
    },
  };
}

/**
 * How the neutral was learnt, for a failure's message: when the first face came, every restart of
 * the learning (its sample count falling), and the neutral's roll when it became ready (ms after
 * the start).
 */
function baselineStory(snapshots: readonly EngineSnapshot[], startedAt: number) {
  const at = (s: EngineSnapshot) => Math.round(s.timestamp - startedAt);
  const firstFace = snapshots.find((s) => s.features.facePresent);
  const ready = snapshots.find((s) => s.baseline.ready);
  return {
    firstFaceAtMs: firstFace ? at(firstFace) : null,
    restartsAtMs: snapshots.filter((s, i) => i > 0 && s.baseline.samples < snapshots[i - 1].baseline.samples).map(at),
    readyAtMs: ready ? at(ready) : null,
    readyRoll: ready ? Number(ready.baseline.headRoll.toFixed(3)) : null,
  };
}

/**
 * Opens the fake camera, runs a session on it for `durationMs`, then stops and closes everything
 * and reports what happened, including the state of the camera tracks afterwards.
 */
async function runClip(options: ClipRunOptions) {
  const video = document.createElement('video');
  document.body.append(video);
  const snapshots: EngineSnapshot[] = [];
  const errors: string[] = [];
  const diagnostics: TrackingDiagnostics[] = [];
  const recorder = newRecorder();
  const captures: number[] = [];
  const snapshotLags: number[] = [];
  const processedAt: number[] = [];

  const openStream = async () => {
    const stream = await openCamera(video, {});
    return { stream, camera: await identifyCamera(stream) };
  };
  let opened = options.cameraAfterInitialize ? null : await openStream();
  const session = createSession(options, {
    video,
    recorder,
    captures,
    refuseGpu: options.refuseGpu ?? false,
    options: {
      assets: options.assets ?? visionAssetPaths(),
      targetFps: options.targetFps,
      handFps: options.handFps,
      forceHandTracking: options.forceHandTracking,
      engine: options.engine,
      onSnapshot: (snapshot) => {
        // From the face's answer to the snapshot: the primary choice and the engine.
        const now = performance.now();
        snapshotLags.push(now - (recorder.face.at(-1)?.answeredAt ?? now));
        processedAt.push(recorder.face.at(-1)?.startedAt ?? now);
        snapshots.push(snapshot);
      },
      onDiagnostics: (value) => diagnostics.push(value),
      onError: (error) => errors.push(error.message),
    },
  });

  const loadStartedAt = performance.now();
  try {
    await session.initialize();
  } catch (error) {
    session.close();
    stopStream(opened?.stream);
    video.remove();
    return {
      initialized: false,
      initError: error instanceof Error ? error.message : String(error),
      diagnostics,
      tracksAfterClose: opened?.stream.getTracks().map((track) => track.readyState) ?? [],
    };
  }
  const initializeMs = performance.now() - loadStartedAt;
  opened ??= await openStream();
  const { camera } = opened;

  const violations: string[] = [];
  const onViolation = (event: SecurityPolicyViolationEvent) =>
    violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  document.addEventListener('securitypolicyviolation', onViolation);
  const reached = () => {
    const { until } = options;
    if (!until) return false;
    const fired = new Set(snapshots.flatMap((s) => s.events.map((e) => e.key)));
    return (
      snapshots.length >= (until.frames ?? 0) &&
      snapshots.filter((s) => s.features.facePresent).length >= (until.faceFrames ?? 0) &&
      snapshots.filter((s) => s.features.handPresent).length >= (until.handFrames ?? 0) &&
      (!until.baselineReady || snapshots.some((s) => s.baseline.ready)) &&
      (until.fired ?? []).every((key) => fired.has(key as never))
    );
  };
  const watch = watchMainThread();
  session.start();
  const runStartedAt = performance.now();
  while (performance.now() - runStartedAt < options.durationMs && !reached()) {
    await sleep(Math.min(50, options.durationMs));
  }
  const runMs = performance.now() - runStartedAt;
  session.stop();
  const mainThread = watch.finish();
  const snapshotsAtStop = snapshots.length;
  await sleep(200);
  const snapshotsAfterStop = snapshots.length - snapshotsAtStop;
  try {
    session.close();
  } catch (error) {
    errors.push(`close: ${error instanceof Error ? error.message : String(error)}`);
  }
  stopStream(opened.stream);
  video.srcObject = null;
  video.remove();
  document.removeEventListener('securitypolicyviolation', onViolation);

  const firstFace = snapshots.find((s) => s.features.facePresent);
  const firstReady = snapshots.find((s) => s.baseline.ready);
  const intervals = processedAt.slice(1).map((t, i) => t - processedAt[i]);
  return {
    initialized: true,
    initializeMs,
    runMs,
    camera,
    cameras: await listCameras(),
    diagnostics,
    placement: recorder.placement,
    errors: [...new Set(errors)],
    policyViolations: violations,
    reached: reached(),
    frames: snapshots.length,
    faceFrames: snapshots.filter((s) => s.features.facePresent).length,
    facePattern: snapshots.map((s) => (s.features.facePresent ? '1' : '0')).join(''),
    frameGapsMs: snapshots.slice(1).map((s, i) => Math.round(s.timestamp - snapshots[i].timestamp)),
    handFrames: snapshots.filter((s) => s.features.handPresent).length,
    baselineReady: snapshots.some((s) => s.baseline.ready),
    firstFaceToBaselineMs: firstFace && firstReady ? firstReady.timestamp - firstFace.timestamp : null,
    baselineStory: baselineStory(snapshots, runStartedAt),
    lastFps: snapshots.at(-1)?.fps ?? 0,
    firedKeys: [...new Set(snapshots.flatMap((s) => s.events.map((e) => e.key)))],
    fired: snapshots.flatMap((s) => s.events.map((e) => ({ key: e.key, atMs: s.timestamp - runStartedAt }))),
    timestampsIncrease: snapshots.every((s, i) => i === 0 || s.timestamp > snapshots[i - 1].timestamp),
    snapshotsAfterStop,
    tracksAfterClose: opened.stream.getTracks().map((track) => track.readyState),
    faceDetections: recorder.face.length,
    handDetections: recorder.hand.length,
    faceDetectMedianMs: median(recorder.face.map((t) => t.durationMs)),
    handDetectMedianMs: median(recorder.hand.map((t) => t.durationMs)),
    faceDetectMeanMs: mean(recorder.face.map((t) => t.durationMs)),
    handDetectMeanMs: mean(recorder.hand.map((t) => t.durationMs)),
    captureMeanMs: mean(captures),
    snapshotLagMedianMs: median(snapshotLags),
    snapshotLagMeanMs: mean(snapshotLags),
    frameIntervalMeanMs: mean(intervals),
    ...mainThread,
    replayEngineMsPerFrame: replayEngine(recorder.faces, recorder.hands, options.engine),
  };
}

/**
 * Runs the recorded landmarks through a fresh engine several times and returns the median time
 * per frame; a pass is timed as a whole because the page's clock is coarse.
 */
function replayEngine(
  faces: readonly FaceFrameInput[],
  hands: readonly HandFrameInput[],
  config?: EngineConfigPatch,
): number {
  if (faces.length === 0) return 0;
  const passes: number[] = [];
  for (let pass = 0; pass < 15; pass += 1) {
    const engine = new GestureEngine(config);
    let hand: HandFrameInput = { landmarks: null };
    const startedAt = performance.now();
    for (let i = 0; i < faces.length; i += 1) {
      hand = hands[Math.floor((i * hands.length) / faces.length)] ?? hand;
      engine.process(faces[i], hand, i * 33.4);
    }
    passes.push((performance.now() - startedAt) / faces.length);
  }
  return median(passes);
}

export interface ReplayOptions extends SessionChoice {
  /** A 4:2:0 Y4M clip served by the page's origin. */
  clipUrl: string;
  /** How many times the clip is played, one pass after the other (as a looping camera does). */
  passes?: number;
  /** Frame i is given the time startMs + i × stepMs. */
  startMs?: number;
  stepMs?: number;
  engine?: EngineConfigPatch;
}

/** Frames of a 4:2:0 Y4M clip, converted to RGBA one at a time (full-range BT.601). */
function* y4mFrames(bytes: Uint8Array): Generator<ImageData> {
  const headerEnd = bytes.indexOf(0x0a);
  const header = new TextDecoder().decode(bytes.subarray(0, headerEnd));
  const width = Number(/ W(\d+)/.exec(header)?.[1]);
  const height = Number(/ H(\d+)/.exec(header)?.[1]);
  if (!width || !height || !header.startsWith('YUV4MPEG2')) throw new Error(`not a Y4M clip: ${header}`);
  const lumaSize = width * height;
  const chromaWidth = width / 2;
  const chromaSize = lumaSize / 4;
  let offset = headerEnd + 1;
  while (offset < bytes.length) {
    offset = bytes.indexOf(0x0a, offset) + 1; // "FRAME" and its parameters
    const y = bytes.subarray(offset, offset + lumaSize);
    const u = bytes.subarray(offset + lumaSize, offset + lumaSize + chromaSize);
    const v = bytes.subarray(offset + lumaSize + chromaSize, offset + lumaSize + 2 * chromaSize);
    offset += lumaSize + 2 * chromaSize;
    const image = new ImageData(width, height);
    const out = image.data;
    for (let row = 0; row < height; row += 1) {
      for (let col = 0; col < width; col += 1) {
        const c = (row >> 1) * chromaWidth + (col >> 1);
        const luma = y[row * width + col];
        const cb = u[c] - 128;
        const cr = v[c] - 128;
        const o = 4 * (row * width + col);
        out[o] = luma + 1.402 * cr;
        out[o + 1] = luma - 0.344136 * cb - 0.714136 * cr;
        out[o + 2] = luma + 1.772 * cb;
        out[o + 3] = 255;
      }
    }
    yield image;
  }
}

/**
 * Feeds a clip to a session frame by frame at fixed times, on the CPU delegate: each frame is
 * drawn into a canvas that stands in for the video, the session's animation-frame step runs with
 * the frame's time, and the next frame follows once every detection asked for has answered and
 * the snapshot is out. Returns the fired gestures in order and the baseline's progress.
 */
async function replayClip(options: ReplayOptions) {
  const bytes = new Uint8Array(await (await fetch(options.clipUrl)).arrayBuffer());
  const canvas = document.createElement('canvas');
  const context = canvas.getContext('2d', { willReadFrequently: true })!;
  // The sessions read the ready state of their video; the canvas always has its frame.
  const video = Object.assign(canvas, { readyState: 4 }) as unknown as HTMLVideoElement;
  const startMs = options.startMs ?? 1000;
  const stepMs = options.stepMs ?? 34;
  const recorder = newRecorder();
  const snapshots: EngineSnapshot[] = [];
  const errors: string[] = [];
  const loop: { step: ((tMs: number) => void) | null } = { step: null };
  const session = createSession(options, {
    video,
    recorder,
    captures: [],
    refuseGpu: true,
    environment: {
      requestFrame: (callback) => {
        loop.step = callback;
        return 1;
      },
      cancelFrame: () => {
        loop.step = null;
      },
      now: () => startMs,
    },
    options: {
      assets: visionAssetPaths(),
      engine: options.engine,
      onSnapshot: (snapshot) => snapshots.push(snapshot),
      onError: (error) => errors.push(error.message),
    },
  });
  await session.initialize();
  let index = 0;
  const settle = async (expected: number) => {
    while (snapshots.length < expected || recorder.pending > 0) await sleep(1);
  };
  const frames = function* () {
    for (let pass = 0; pass < (options.passes ?? 1); pass += 1) yield* y4mFrames(bytes);
  };
  for (const frame of frames()) {
    canvas.width = frame.width;
    canvas.height = frame.height;
    context.putImageData(frame, 0, 0);
    if (index === 0) session.start();
    else loop.step?.(startMs + index * stepMs);
    index += 1;
    if (errors.length > 0) break;
    await settle(index);
  }
  session.close();
  return {
    frames: index,
    snapshots: snapshots.length,
    errors,
    timestamps: snapshots.map((s) => s.timestamp),
    fired: snapshots.flatMap((s) => s.events.map((e) => ({ key: e.key, atMs: s.timestamp }))),
    facePresent: snapshots.filter((s) => s.features.facePresent).length,
    baselineReadyAtMs: snapshots.find((s) => s.baseline.ready)?.timestamp ?? null,
    baselineSamples: snapshots.at(-1)?.baseline.samples ?? 0,
  };
}

Object.assign(globalThis, { wrenlowTracking: { runClip, replayClip } });
