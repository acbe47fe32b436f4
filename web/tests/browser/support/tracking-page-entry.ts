// Test page bundle: the real camera functions, tracking session, engine and MediaPipe runtime,
// driven by the browser test and the benchmark through `window.wrenlowTracking`.
import { identifyCamera, listCameras, openCamera, stopStream } from '../../../tracking/camera';
import type { EngineConfigPatch } from '../../../tracking/engineConfig';
import { GestureEngine, type EngineSnapshot } from '../../../tracking/gestureEngine';
import { TrackingSession, type TrackingDiagnostics } from '../../../tracking/trackingSession';
import type { FaceFrameInput, HandFrameInput } from '../../../tracking/types';
import { visionAssetPaths, type VisionAssets } from '../../../tracking/visionAssets';
import { mediaPipeVision, type Landmarker, type VisionRuntime } from '../../../tracking/visionRuntime';

export interface ClipRunOptions {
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
   * Keep running after `durationMs` until this many frames were processed (at most `maxWaitMs`
   * longer): on a busy machine the first detection alone can take seconds, and a ratio over a
   * handful of frames says more about the machine than about the tracking.
   */
  minFrames?: number;
  maxWaitMs?: number;
}

interface DetectTiming {
  startedAt: number;
  durationMs: number;
}

/** A vision runtime that times every detection and keeps what the landmarkers returned. */
function timedVision(
  face: DetectTiming[],
  hand: DetectTiming[],
  recorded: FaceFrameInput[],
  hands: HandFrameInput[],
  refuseGpu: boolean,
): VisionRuntime {
  const refuse = (delegate: string) => {
    if (refuseGpu && delegate === 'GPU') throw new Error('GPU delegate refused by the test page');
  };
  const timed = <R>(landmarker: Landmarker<R>, timings: DetectTiming[], keep: (result: R) => void): Landmarker<R> => ({
    detect(frame, tMs) {
      const startedAt = performance.now();
      const result = landmarker.detect(frame, tMs);
      timings.push({ startedAt, durationMs: performance.now() - startedAt });
      keep(result);
      return result;
    },
    close: () => landmarker.close(),
  });
  return {
    resolveFileset: (root) => mediaPipeVision.resolveFileset(root),
    async createFaceLandmarker(fileset, options) {
      refuse(options.baseOptions.delegate);
      return timed(await mediaPipeVision.createFaceLandmarker(fileset, options), face, (result) =>
        recorded.push({
          landmarks: result.faceLandmarks?.[0] ?? null,
          blendshapes: result.faceBlendshapes?.[0]?.categories ?? null,
          transformationMatrix: result.facialTransformationMatrixes?.[0] ?? null,
        }),
      );
    },
    async createHandLandmarker(fileset, options) {
      refuse(options.baseOptions.delegate);
      return timed(await mediaPipeVision.createHandLandmarker(fileset, options), hand, (result) =>
        hands.push({ landmarks: result.landmarks?.[0] ?? null }),
      );
    },
  };
}

const median = (values: readonly number[]): number => {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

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
  const faceTimings: DetectTiming[] = [];
  const handTimings: DetectTiming[] = [];
  const recordedFaces: FaceFrameInput[] = [];
  const recordedHands: HandFrameInput[] = [];
  const snapshotLags: number[] = [];

  const stream = await openCamera(video, {});
  const camera = await identifyCamera(stream);
  const session = new TrackingSession(
    video,
    {
      assets: options.assets ?? visionAssetPaths(),
      targetFps: options.targetFps,
      handFps: options.handFps,
      forceHandTracking: options.forceHandTracking,
      engine: options.engine,
      onSnapshot: (snapshot) => {
        // Time from the end of this frame's last detection to the snapshot: primary choice + engine.
        const lastDetect = [faceTimings.at(-1), handTimings.at(-1)]
          .filter((t): t is DetectTiming => !!t)
          .reduce((latest, t) => Math.max(latest, t.startedAt + t.durationMs), 0);
        snapshotLags.push(performance.now() - lastDetect);
        snapshots.push(snapshot);
      },
      onDiagnostics: (value) => diagnostics.push(value),
      onError: (error) => errors.push(error.message),
    },
    { vision: timedVision(faceTimings, handTimings, recordedFaces, recordedHands, options.refuseGpu ?? false) },
  );

  const loadStartedAt = performance.now();
  try {
    await session.initialize();
  } catch (error) {
    session.close();
    stopStream(stream);
    video.remove();
    return {
      initialized: false,
      initError: error instanceof Error ? error.message : String(error),
      diagnostics,
      tracksAfterClose: stream.getTracks().map((track) => track.readyState),
    };
  }
  const initializeMs = performance.now() - loadStartedAt;

  session.start();
  const runStartedAt = performance.now();
  await sleep(options.durationMs);
  const waitUntil = performance.now() + (options.maxWaitMs ?? 0);
  while (snapshots.length < (options.minFrames ?? 0) && performance.now() < waitUntil) await sleep(50);
  const runMs = performance.now() - runStartedAt;
  session.stop();
  const snapshotsAtStop = snapshots.length;
  await sleep(200);
  const snapshotsAfterStop = snapshots.length - snapshotsAtStop;
  session.close();
  stopStream(stream);
  video.srcObject = null;
  video.remove();

  return {
    initialized: true,
    initializeMs,
    runMs,
    camera,
    cameras: await listCameras(),
    diagnostics,
    errors: [...new Set(errors)],
    frames: snapshots.length,
    faceFrames: snapshots.filter((s) => s.features.facePresent).length,
    handFrames: snapshots.filter((s) => s.features.handPresent).length,
    baselineReady: snapshots.some((s) => s.baseline.ready),
    lastFps: snapshots.at(-1)?.fps ?? 0,
    firedKeys: [...new Set(snapshots.flatMap((s) => s.events.map((e) => e.key)))],
    timestampsIncrease: snapshots.every((s, i) => i === 0 || s.timestamp > snapshots[i - 1].timestamp),
    snapshotsAfterStop,
    tracksAfterClose: stream.getTracks().map((track) => track.readyState),
    faceDetections: faceTimings.length,
    handDetections: handTimings.length,
    faceDetectMedianMs: median(faceTimings.map((t) => t.durationMs)),
    handDetectMedianMs: median(handTimings.map((t) => t.durationMs)),
    snapshotLagMedianMs: median(snapshotLags),
    replayEngineMsPerFrame: replayEngine(recordedFaces, recordedHands, options.engine),
  };
}

/**
 * Runs the recorded landmarks through a fresh engine several times and returns the median time
 * per frame; a pass is timed as a whole because the page's clock is coarse.
 */
function replayEngine(faces: readonly FaceFrameInput[], hands: readonly HandFrameInput[], config?: EngineConfigPatch): number {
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

Object.assign(globalThis, { wrenlowTracking: { runClip } });
