/**
 * The one door to MediaPipe Tasks Vision. Everything else sees only these narrow types: the
 * landmarker worker runs MediaPipe through `mediaPipeVision`, and the tracking session reaches it
 * through the workers (`workerVision.ts`), so tests hand in a fake and never load WebAssembly,
 * models or a camera.
 */
import { FaceLandmarker, FilesetResolver, HandLandmarker } from '@mediapipe/tasks-vision';
import { withCompiledRuntime } from './compiledRuntime';
import type { BlendshapeCategory, LandmarkList, TransformationMatrix } from './types';

export type LandmarkerDelegate = 'GPU' | 'CPU';

/** The resolved runtime files (SIMD or non-SIMD build, chosen by what the browser supports). */
export interface VisionFileset {
  readonly wasmLoaderPath: string;
  readonly wasmBinaryPath: string;
}

interface LandmarkerBaseOptions {
  modelAssetPath: string;
  delegate: LandmarkerDelegate;
  /**
   * The model's bytes, fetched already or still on their way; given, the runtime reads them
   * where it would fetch `modelAssetPath`, once it has instantiated, so the fetch runs meanwhile.
   * A rejection fails the creation with its error.
   */
  modelBytes?: Promise<Uint8Array>;
}

/** Option names are MediaPipe's own (but `modelBytes`), so the adapter passes them through. */
export interface FaceLandmarkerOptions {
  baseOptions: LandmarkerBaseOptions;
  runningMode: 'VIDEO';
  numFaces: number;
  outputFaceBlendshapes: boolean;
  outputFacialTransformationMatrixes: boolean;
  minFaceDetectionConfidence: number;
  minFacePresenceConfidence: number;
  minTrackingConfidence: number;
}

export interface HandLandmarkerOptions {
  baseOptions: LandmarkerBaseOptions;
  runningMode: 'VIDEO';
  numHands: number;
  minHandDetectionConfidence: number;
  minHandPresenceConfidence: number;
  minTrackingConfidence: number;
}

/** The parts of a face landmarker result that tracking reads; lists are per detected face. */
export interface FaceDetection {
  faceLandmarks?: readonly LandmarkList[];
  faceBlendshapes?: ReadonlyArray<{ readonly categories: readonly BlendshapeCategory[] }>;
  facialTransformationMatrixes?: readonly TransformationMatrix[];
}

export interface HandDetection {
  landmarks?: readonly LandmarkList[];
}

/** What a landmarker reads a frame from: the video element itself, or a frame taken from it. */
export type VisionFrame = HTMLVideoElement | HTMLCanvasElement | ImageBitmap;

/** A landmarker in video mode: `tMs` must increase strictly from call to call. */
export interface Landmarker<Result> {
  detect(frame: VisionFrame, tMs: number): Result;
  /** Releases the runtime's memory and graph; the landmarker is unusable afterwards. */
  close(): void;
}

export interface VisionRuntime {
  resolveFileset(wasmRoot: string): Promise<VisionFileset>;
  createFaceLandmarker(fileset: VisionFileset, options: FaceLandmarkerOptions): Promise<Landmarker<FaceDetection>>;
  createHandLandmarker(fileset: VisionFileset, options: HandLandmarkerOptions): Promise<Landmarker<HandDetection>>;
}

/**
 * The canvas whose WebGL context a landmarker runs in. On the page it is a canvas of the
 * document: MediaPipe otherwise takes an OffscreenCanvas in WebKit-based browsers, and WebKitGTK
 * gives OffscreenCanvas no WebGL 2 context, so every detection would fail. Without a document (a
 * worker) MediaPipe chooses itself.
 */
function landmarkerCanvas(): { canvas?: HTMLCanvasElement } {
  return typeof document === 'undefined' ? {} : { canvas: document.createElement('canvas') };
}

/**
 * Closes the landmarker and gives its canvas's WebGL context back at once. Closing the graph
 * keeps the context, and with it the drawing buffers and textures (held in the page's process by
 * a software rasteriser), until the canvas is collected, which an idle page may not do for long.
 */
function closeWithCanvas(landmarker: { close(): void }, canvas: HTMLCanvasElement | undefined): void {
  try {
    landmarker.close();
  } finally {
    const gl = canvas?.getContext('webgl2') ?? null;
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
    if (canvas) canvas.width = canvas.height = 0;
  }
}

type AnyLandmarkerOptions = FaceLandmarkerOptions | HandLandmarkerOptions;

/**
 * An answer whose body is these very bytes. MediaPipe reads only `ok` and `arrayBuffer()` of
 * it and copies the model into the runtime's file system; a `Response` would copy it once more
 * on the way (11 MB for both models, left to the collector).
 */
function answerWith(bytes: Uint8Array): Response {
  const body =
    bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
  return { ok: true, status: 200, arrayBuffer: async () => body } as Response;
}

/** The location a fetch asks for, whether given as text, a URL or a Request. */
function requestUrl(input: RequestInfo | URL): string {
  return input instanceof Request ? input.url : String(input);
}

/**
 * Runs `create` (one MediaPipe creation) with the model's bytes, when given, as the answer to
 * MediaPipe's own fetch of `modelAssetPath`. MediaPipe fetches the path once its runtime has
 * instantiated and writes the model into the runtime's file system once; its buffer option
 * instead carries the model inside the graph's options, which in the program made the hand's
 * graph take 2.8 s instead of 1.1 s. Only that location is answered, and only while the
 * creation runs (creations on the page run one after another); every other fetch passes on.
 */
async function withModelAnswered<T>(
  options: AnyLandmarkerOptions,
  create: (options: AnyLandmarkerOptions) => Promise<T>,
): Promise<T> {
  const { modelBytes, ...baseOptions } = options.baseOptions;
  const plain = { ...options, baseOptions };
  if (!modelBytes) return create(plain);
  const scope = globalThis as { fetch: typeof fetch };
  const passOn = scope.fetch;
  const path = baseOptions.modelAssetPath;
  const answering: typeof fetch = (input, init) =>
    requestUrl(input) === path ? modelBytes.then(answerWith) : passOn.call(globalThis, input, init);
  scope.fetch = answering;
  try {
    return await create(plain);
  } finally {
    if (scope.fetch === answering) scope.fetch = passOn;
  }
}

const SOFTWARE_RENDERERS = /llvmpipe|softpipe|swiftshader|software|lavapipe/i;
let softwareGl: boolean | undefined;

/**
 * The renderer the desktop host found on its display (globalThis.__wrenlowGlRenderer, set before
 * the page runs). WebKitGTK shows pages a masked name ("Apple GPU"), so WebGL alone cannot tell.
 */
function hostRenderer(): string {
  const renderer = (globalThis as { __wrenlowGlRenderer?: unknown }).__wrenlowGlRenderer;
  return typeof renderer === 'string' ? renderer : '';
}

/**
 * True when the page's WebGL is drawn by a software rasteriser (Mesa's llvmpipe under Xvfb or
 * in a virtual machine, SwiftShader). The GPU delegate then runs its shaders on the CPU, far
 * slower than the CPU delegate, and can block the page for minutes while it compiles them (and
 * WebKitGTK's web process has been seen to crash in the rasteriser meanwhile).
 */
function webGlIsSoftware(): boolean {
  if (softwareGl !== undefined) return softwareGl;
  softwareGl = SOFTWARE_RENDERERS.test(hostRenderer());
  if (softwareGl) return softwareGl;
  try {
    const gl = document.createElement('canvas').getContext('webgl2');
    const info = gl?.getExtension('WEBGL_debug_renderer_info');
    const renderer = gl && info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    softwareGl = SOFTWARE_RENDERERS.test(renderer);
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
  } catch {
    // No WebGL to ask: MediaPipe reports its own failure.
  }
  return softwareGl;
}

/**
 * The GPU delegate is refused up front where it could only run on a software rasteriser. Asked on
 * the page, also for a landmarker that will run in a worker: the worker draws through the same
 * renderer, and has no document to ask with.
 */
export function refuseSoftwareGpu(delegate: LandmarkerDelegate): void {
  if (delegate === 'GPU' && typeof document !== 'undefined' && webGlIsSoftware()) {
    throw new Error('WebGL runs on a software rasteriser here; the CPU delegate is faster.');
  }
}

export const mediaPipeVision: VisionRuntime = {
  resolveFileset: (wasmRoot) => FilesetResolver.forVisionTasks(wasmRoot),

  async createFaceLandmarker(fileset, options) {
    refuseSoftwareGpu(options.baseOptions.delegate);
    const { canvas } = landmarkerCanvas();
    const landmarker = await withCompiledRuntime(fileset.wasmBinaryPath, () =>
      withModelAnswered(options, (given) =>
        FaceLandmarker.createFromOptions(fileset, { ...given, ...(canvas ? { canvas } : {}) }),
      ),
    );
    return {
      detect: (frame, tMs) => landmarker.detectForVideo(frame, tMs),
      close: () => closeWithCanvas(landmarker, canvas),
    };
  },

  async createHandLandmarker(fileset, options) {
    refuseSoftwareGpu(options.baseOptions.delegate);
    const { canvas } = landmarkerCanvas();
    const landmarker = await withCompiledRuntime(fileset.wasmBinaryPath, () =>
      withModelAnswered(options, (given) =>
        HandLandmarker.createFromOptions(fileset, { ...given, ...(canvas ? { canvas } : {}) }),
      ),
    );
    return {
      detect: (frame, tMs) => landmarker.detectForVideo(frame, tMs),
      close: () => closeWithCanvas(landmarker, canvas),
    };
  },
};
