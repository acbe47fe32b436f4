// Memory probe of the vision runtime, built as one classic script by bench/memory-probe.mjs and
// run inside the real program's page by bench/memory_probe.py: creates and closes landmarkers on
// the page or in a worker, step by step, so that each step's memory can be read from outside.
import { compiledRuntime } from '../tracking/compiledRuntime';
import { faceLandmarkerOptions, handLandmarkerOptions } from '../tracking/trackingSession';
import { visionAssetPaths } from '../tracking/visionAssets';
import { mediaPipeVision, type Landmarker, type VisionFileset } from '../tracking/visionRuntime';

type Kind = 'face' | 'hand';

/** Every WebAssembly memory instantiated since the probe loaded, held weakly. */
const memories: WeakRef<WebAssembly.Memory>[] = [];
const instantiate = WebAssembly.instantiate.bind(WebAssembly) as (...args: unknown[]) => Promise<unknown>;
(WebAssembly as { instantiate: unknown }).instantiate = async (...args: unknown[]) => {
  const result = await instantiate(...args);
  const instance =
    result instanceof WebAssembly.Instance ? result : (result as { instance: WebAssembly.Instance }).instance;
  for (const value of Object.values(instance.exports)) {
    if (value instanceof WebAssembly.Memory) memories.push(new WeakRef(value));
  }
  return result;
};

const assets = visionAssetPaths();
let fileset: VisionFileset | null = null;
const held: Landmarker<unknown>[] = [];
let worker: Worker | null = null;

async function files(): Promise<VisionFileset> {
  fileset ??= await mediaPipeVision.resolveFileset(assets.wasmRoot);
  return fileset;
}

function memoryMiB(): number[] {
  return memories
    .map((ref) => ref.deref())
    .filter((m): m is WebAssembly.Memory => !!m)
    .map((m) => Math.round((m.buffer.byteLength / 1048576) * 10) / 10);
}

async function timed<T>(work: () => Promise<T>): Promise<{ ms: number; memoriesMiB: number[] }> {
  const started = performance.now();
  await work();
  return { ms: Math.round(performance.now() - started), memoriesMiB: memoryMiB() };
}

/** A 1280×720 canvas with a changing picture, as a camera frame would be. */
const frameCanvas = document.createElement('canvas');
function drawFrame(i: number, width: number, height: number): HTMLCanvasElement {
  frameCanvas.width = width;
  frameCanvas.height = height;
  const context = frameCanvas.getContext('2d')!;
  context.fillStyle = `hsl(${(i * 37) % 360} 50% 50%)`;
  context.fillRect(0, 0, width, height);
  return frameCanvas;
}
let lastTimeMs = 0;

const probe = {
  memoriesMiB: memoryMiB,

  createInPage: (kind: Kind) =>
    timed(async () => {
      const set = await files();
      held.push(
        kind === 'face'
          ? await mediaPipeVision.createFaceLandmarker(set, faceLandmarkerOptions(assets, 'CPU'))
          : await mediaPipeVision.createHandLandmarker(set, handLandmarkerOptions(assets, 'CPU')),
      );
    }),

  detectInPage: (frames: number, width = 1280, height = 720) =>
    timed(async () => {
      for (let i = 0; i < frames; i += 1) {
        lastTimeMs = Math.max(lastTimeMs + 33, performance.now());
        const frame = drawFrame(i, width, height);
        for (const landmarker of held) landmarker.detect(frame, lastTimeMs);
      }
    }),

  /** The runtime compiled on the page, with no instance. */
  compileOnly: () =>
    timed(async () => {
      await compiledRuntime((await files()).wasmBinaryPath);
    }),

  closeInPage: () =>
    timed(async () => {
      for (const landmarker of held.splice(0)) landmarker.close();
    }),

  pageWebGl(): boolean {
    const gl = document.createElement('canvas').getContext('webgl2');
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
    return !!gl;
  },

  /** Both landmarkers in a worker of the program's own landmarker script. */
  createInWorker: (url: string, kinds: Kind[]) =>
    timed(async () => {
      const set = await files();
      const absolute = (location: string) => new URL(location, globalThis.location.href).href;
      const located = { wasmLoaderPath: absolute(set.wasmLoaderPath), wasmBinaryPath: absolute(set.wasmBinaryPath) };
      worker = new Worker(url, { name: 'wrenlow-probe' });
      const replies: Array<(data: { type: string; failure?: unknown }) => void> = [];
      worker.onmessage = ({ data }) => replies.shift()?.(data);
      const ask = (message: unknown) =>
        new Promise<{ type: string; failure?: unknown }>((resolve) => {
          replies.push(resolve);
          worker!.postMessage(message);
        });
      let slot = 1;
      for (const kind of kinds) {
        const options = kind === 'face' ? faceLandmarkerOptions(assets, 'CPU') : handLandmarkerOptions(assets, 'CPU');
        options.baseOptions.modelAssetPath = absolute(options.baseOptions.modelAssetPath);
        const reply = await ask({ type: 'create', slot: slot++, kind, fileset: located, options });
        if (reply.type !== 'created') throw new Error(JSON.stringify(reply));
      }
    }),

  terminateWorker(): void {
    worker?.terminate();
    worker = null;
  },

  /** Allocates and drops garbage, so that the collector runs. */
  churn: (megabytes: number) =>
    timed(async () => {
      for (let i = 0; i < megabytes; i += 1) new Uint8Array(1 << 20).fill(1);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }),
};

Object.assign(globalThis, { wrenlowProbe: probe });
