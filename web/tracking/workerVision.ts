/**
 * The landmarkers as the tracking session uses them: each in a dedicated worker, fed frames as
 * `ImageBitmap`s and answering asynchronously, so the page's thread only takes frames and runs
 * the engine. The session reaches MediaPipe only through `TrackingVision`; tests hand in a fake.
 *
 * The vision runtime draws every frame through WebGL, also with the CPU delegate. WebKit's workers
 * cannot give it that (WebKitGTK 2.50: no WebGL context in workers by default, one worker at a
 * time with its AllowWebGLInWorkers feature, and a failed attempt there leaves the page without
 * WebGL too), so in WebKit both landmarkers run on the page's thread and read the video element
 * themselves, as they did before the workers. The start-up self-check's landmarkers go into a
 * worker of their own (`checkVision`), in every browser, so that their memory goes with it.
 */
import { fromFailure, type LandmarkerKind, type WorkerReply, type WorkerRequest } from './landmarkerProtocol';
import { compiledRuntime } from './compiledRuntime';
import {
  mediaPipeVision,
  type FaceDetection,
  type FaceLandmarkerOptions,
  type HandDetection,
  type HandLandmarkerOptions,
  type Landmarker,
  type VisionFileset,
  type VisionRuntime,
  refuseSoftwareGpu,
} from './visionRuntime';

/** A landmarker in video mode, usually off the page's thread; `tMs` must increase from call to call. */
export interface FrameLandmarker<Result> {
  /** True when it runs on the page's thread and reads the video element itself, not a frame. */
  readonly readsVideo?: boolean;
  /** Takes ownership of a frame (it is transferred or closed). */
  detect(frame: ImageBitmap | HTMLVideoElement, tMs: number): Promise<Result>;
  /** Releases the landmarker; detections still pending fail. */
  close(): void;
}

export interface TrackingVision {
  /**
   * True when landmarkers created here take their models' bytes (`modelBytes`), so that a
   * session can fetch both models while the runtime loads; absent or false, they fetch their own.
   */
  takesModelBytes?(): Promise<boolean>;
  resolveFileset(wasmRoot: string): Promise<VisionFileset>;
  createFaceLandmarker(fileset: VisionFileset, options: FaceLandmarkerOptions): Promise<FrameLandmarker<FaceDetection>>;
  createHandLandmarker(fileset: VisionFileset, options: HandLandmarkerOptions): Promise<FrameLandmarker<HandDetection>>;
}

export const WORKER_LOAD_FAILED_TEXT = 'The tracking worker could not be loaded.';
export const WORKER_STOPPED_TEXT = 'The tracking worker stopped.';
export const WORKER_CANNOT_DRAW_TEXT = 'The tracking worker has no WebGL to draw frames with.';
const CLOSED_TEXT = 'The landmarker was closed.';
/** How long a worker without a landmarker waits for the next creation (the CPU retry, the hand). */
const IDLE_WORKER_MS = 30_000;

/** The worker script is bundled by the page's build and served from the page's own origin. */
const spawnLandmarkerWorker = (): Worker =>
  new Worker(new URL('./landmarkerWorker.ts', import.meta.url), { name: 'wrenlow-landmarker' });

/** The worker resolves nothing against the page, so it gets every location in full. */
const absolute = (location: string): string => new URL(location, globalThis.location?.href).href;

/** A worker fetches its model itself (bytes on their way could not be posted to it). */
const absoluteModel = <T extends FaceLandmarkerOptions | HandLandmarkerOptions>(options: T): T => ({
  ...options,
  baseOptions: { modelAssetPath: absolute(options.baseOptions.modelAssetPath), delegate: options.baseOptions.delegate },
});

interface Waiting {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

/** One worker and the requests it has not answered yet. */
class WorkerHost {
  webgl = false;
  ended = false;
  landmarkers = 0;
  /** Settles once the worker is ended. */
  readonly gone: Promise<void>;
  private markGone!: () => void;
  private readonly worker: Worker;
  private readonly waiting = new Map<string, Waiting>();
  private nextId = 1;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    spawn: () => Worker,
    private readonly onEnd: (host: WorkerHost) => void,
  ) {
    this.gone = new Promise((resolve) => (this.markGone = resolve));
    this.worker = spawn();
    this.worker.onmessage = ({ data: reply }: MessageEvent<WorkerReply>) => this.answer(reply);
    // A script that cannot load (missing, or refused by the page's policy), or a worker that dies.
    this.worker.onerror = (event) => {
      event.preventDefault();
      const text = this.landmarkers > 0 ? WORKER_STOPPED_TEXT : WORKER_LOAD_FAILED_TEXT;
      this.end(new Error(event.message ? `${text} (${event.message})` : text));
    };
  }

  async probe(): Promise<void> {
    const { webgl } = (await this.request('probe', { type: 'probe' })) as { webgl: boolean };
    this.webgl = webgl;
  }

  request(key: string, message: WorkerRequest, transfer: Transferable[] = []): Promise<unknown> {
    if (this.ended) return Promise.reject(new Error(CLOSED_TEXT));
    return new Promise((resolve, reject) => {
      this.waiting.set(key, { resolve, reject });
      this.worker.postMessage(message, transfer);
    });
  }

  newId(): number {
    return this.nextId++;
  }

  hold(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    this.landmarkers += 1;
  }

  /** A host without landmarkers waits a little for the next creation (the CPU retry), then ends. */
  release(): void {
    this.landmarkers = Math.max(0, this.landmarkers - 1);
    if (this.landmarkers > 0 || this.ended) return;
    this.idleTimer = setTimeout(() => this.end(new Error(CLOSED_TEXT)), IDLE_WORKER_MS);
  }

  closeSlot(slot: number): void {
    const prefix = `${slot}:`;
    for (const [key, waiting] of this.waiting) {
      if (key.startsWith(prefix)) {
        waiting.reject(new Error(CLOSED_TEXT));
        this.waiting.delete(key);
      }
    }
    if (!this.ended) this.worker.postMessage({ type: 'close', slot } satisfies WorkerRequest);
    this.landmarkers = Math.max(0, this.landmarkers - 1);
    if (this.landmarkers === 0) this.end(new Error(CLOSED_TEXT));
  }

  end(reason: unknown): void {
    if (this.ended) return;
    this.ended = true;
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.worker.terminate();
    for (const waiting of this.waiting.values()) waiting.reject(reason);
    this.waiting.clear();
    this.markGone();
    this.onEnd(this);
  }

  private answer(reply: WorkerReply): void {
    const key =
      reply.type === 'probed'
        ? 'probe'
        : reply.type === 'created' || reply.type === 'createFailed'
          ? `${reply.slot}:create`
          : `${reply.slot}:${reply.id}`;
    const waiting = this.waiting.get(key);
    this.waiting.delete(key);
    if (!waiting) return;
    switch (reply.type) {
      case 'probed':
        waiting.resolve(reply);
        break;
      case 'created':
        waiting.resolve(reply.slot);
        break;
      case 'detected':
        waiting.resolve(reply.result);
        break;
      case 'createFailed':
      case 'detectFailed':
        waiting.reject(fromFailure(reply.failure));
    }
  }
}

/** WebKit itself (WebKitGTK, Safari), not one of the engines that carry its name in theirs. */
function isWebKit(): boolean {
  const agent = globalThis.navigator?.userAgent ?? '';
  return /AppleWebKit/.test(agent) && !/Chrome|Chromium|Edg\//.test(agent);
}

/** The workers of engine checks (`checkVision`) that have not ended yet. */
const checkHosts = new Set<WorkerHost>();

/**
 * The landmarker on the page's thread, for a web view whose workers cannot both draw. It waits
 * for the workers of engine checks to end: WebKitGTK gives WebGL to one worker at a time, and the
 * page has none of its own while a worker holds it.
 */
async function createInPage<Result>(
  runtime: VisionRuntime,
  kind: LandmarkerKind,
  fileset: VisionFileset,
  options: FaceLandmarkerOptions | HandLandmarkerOptions,
): Promise<FrameLandmarker<Result>> {
  await Promise.all([...checkHosts].map((host) => host.gone));
  const landmarker = (
    kind === 'face'
      ? await runtime.createFaceLandmarker(fileset, options as FaceLandmarkerOptions)
      : await runtime.createHandLandmarker(fileset, options as HandLandmarkerOptions)
  ) as Landmarker<unknown>;
  return {
    readsVideo: true,
    // Runs at once, inside the animation frame, as a synchronous detection on the page's thread.
    async detect(frame, tMs) {
      try {
        return landmarker.detect(frame, tMs) as Result;
      } finally {
        if ('close' in frame) frame.close();
      }
    },
    close: () => landmarker.close(),
  };
}

let nextSlot = 1;

/** A landmarker in this worker, fed frames that are transferred to it. */
async function createInWorker<Result>(
  host: WorkerHost,
  kind: LandmarkerKind,
  fileset: VisionFileset,
  options: FaceLandmarkerOptions | HandLandmarkerOptions,
  runtime?: WebAssembly.Module,
): Promise<FrameLandmarker<Result>> {
  const slot = nextSlot++;
  host.hold();
  try {
    const request = {
      type: 'create',
      slot,
      kind,
      fileset,
      options: absoluteModel(options),
      ...(runtime ? { runtime } : {}),
    };
    await host.request(`${slot}:create`, request as WorkerRequest);
  } catch (thrown) {
    host.release();
    throw thrown;
  }
  let closed = false;
  return {
    detect(given, tMs) {
      // The session hands a worker's landmarker frames only, never the video element.
      const frame = given as ImageBitmap;
      if (closed || host.ended) {
        frame.close();
        return Promise.reject(new Error(CLOSED_TEXT));
      }
      const id = host.newId();
      return host.request(`${slot}:${id}`, { type: 'detect', slot, id, frame, tMs }, [frame]) as Promise<Result>;
    },
    close() {
      if (closed) return;
      closed = true;
      host.closeSlot(slot);
    },
  };
}

/**
 * Picks the SIMD or the plain runtime build by what this browser supports (workers have the same
 * WebAssembly support as the page), with every location in full for the workers; `pageFilesets`
 * keeps the page's own names of them.
 */
async function resolveLocated(
  inPage: VisionRuntime,
  wasmRoot: string,
  pageFilesets: WeakMap<VisionFileset, VisionFileset>,
): Promise<VisionFileset> {
  const fileset = await inPage.resolveFileset(wasmRoot);
  const located = {
    wasmLoaderPath: absolute(fileset.wasmLoaderPath),
    wasmBinaryPath: absolute(fileset.wasmBinaryPath),
  };
  pageFilesets.set(located, fileset);
  return located;
}

/**
 * `inPage` is the runtime for landmarkers on the page's thread (tests hand in a fake).
 */
export function workerVision(
  spawn: () => Worker = spawnLandmarkerWorker,
  inPage: VisionRuntime = mediaPipeVision,
): TrackingVision {
  const hosts = new Set<WorkerHost>();
  /** The file sets as resolved on the page, by the full-location copies handed out. */
  const pageFilesets = new WeakMap<VisionFileset, VisionFileset>();
  /** Whether two workers at once can draw, found out once, before the first landmarker. */
  let workersDraw: Promise<boolean> | null = null;

  /** Two workers at once, as the two landmarkers need; they stay for the landmarkers to use. */
  async function probeWorkers(): Promise<boolean> {
    if (isWebKit()) return false;
    const pair: WorkerHost[] = [];
    try {
      for (let i = 0; i < 2; i += 1) {
        const host = new WorkerHost(spawn, (ended) => hosts.delete(ended));
        hosts.add(host);
        pair.push(host);
      }
      await Promise.all(pair.map((host) => host.probe()));
    } catch {
      // A worker script that cannot be loaded (or a worker that dies at once) leaves the page's
      // thread, as a worker without WebGL does; the answer holds for every later session.
      for (const host of pair) host.end(new Error(CLOSED_TEXT));
      return false;
    }
    for (const host of pair) host.release();
    if (pair.every((host) => host.webgl)) return true;
    for (const host of pair) host.end(new Error(CLOSED_TEXT));
    return false;
  }

  /**
   * An idle worker (one whose GPU attempt failed: it keeps its WebGL context for the CPU retry)
   * first, else a new one; null when the new one cannot draw.
   */
  async function acquireHost(): Promise<WorkerHost | null> {
    const idle = [...hosts].find((host) => host.landmarkers === 0 && !host.ended);
    if (idle) return idle;
    const fresh = new WorkerHost(spawn, (host) => hosts.delete(host));
    hosts.add(fresh);
    await fresh.probe();
    if (fresh.webgl) return fresh;
    fresh.end(new Error(CLOSED_TEXT));
    return null;
  }

  async function create<Result>(
    kind: LandmarkerKind,
    fileset: VisionFileset,
    options: FaceLandmarkerOptions | HandLandmarkerOptions,
  ): Promise<FrameLandmarker<Result>> {
    workersDraw ??= probeWorkers();
    // On the page, the runtime gets its locations as the page names them, as it always did.
    if (!(await workersDraw)) return createInPage<Result>(inPage, kind, pageFilesets.get(fileset) ?? fileset, options);
    refuseSoftwareGpu(options.baseOptions.delegate);
    const host = await acquireHost();
    if (!host) throw new Error(WORKER_CANNOT_DRAW_TEXT);
    return createInWorker<Result>(host, kind, fileset, options);
  }

  return {
    // On the page's thread a model's bytes save the runtime its own fetch after instantiating.
    takesModelBytes: async () => !(await (workersDraw ??= probeWorkers())),
    resolveFileset: (wasmRoot) => resolveLocated(inPage, wasmRoot, pageFilesets),
    createFaceLandmarker: (fileset, options) => create<FaceDetection>('face', fileset, options),
    createHandLandmarker: (fileset, options) => create<HandDetection>('hand', fileset, options),
  };
}

/**
 * Landmarkers that only show that the engine loads here (the start-up self-check). All of them go
 * into one worker of their own, which ends with the last one closed, and every byte the runtime
 * and the models took goes with it: on the page's thread that memory stays after `close`, since
 * the collector of an idle page seldom runs and its heap keeps what it frees. One worker serves
 * every browser, WebKitGTK included, where only one worker at a time gets WebGL. Where the worker
 * cannot be loaded or cannot draw, they load on the page's thread.
 */
export function checkVision(
  spawn: () => Worker = spawnLandmarkerWorker,
  inPage: VisionRuntime = mediaPipeVision,
  compile: (binaryUrl: string) => Promise<WebAssembly.Module> = compiledRuntime,
): TrackingVision {
  const pageFilesets = new WeakMap<VisionFileset, VisionFileset>();
  let host: WorkerHost | null = null;
  let onPage = false;

  /** The check's worker (kept between a GPU attempt and its CPU retry), or null for the page. */
  async function checkHost(): Promise<WorkerHost | null> {
    if (onPage) return null;
    if (host && !host.ended) return host;
    let fresh: WorkerHost | null = null;
    try {
      fresh = new WorkerHost(spawn, (ended) => checkHosts.delete(ended));
      checkHosts.add(fresh);
      await fresh.probe();
    } catch {
      // A worker that cannot be made or loaded (its script missing, or refused by the page's policy).
    }
    if (!fresh?.webgl) {
      onPage = true;
      fresh?.end(new Error(CLOSED_TEXT));
      return null;
    }
    host = fresh;
    return fresh;
  }

  async function create<Result>(
    kind: LandmarkerKind,
    fileset: VisionFileset,
    options: FaceLandmarkerOptions | HandLandmarkerOptions,
  ): Promise<FrameLandmarker<Result>> {
    refuseSoftwareGpu(options.baseOptions.delegate);
    const worker = await checkHost();
    if (!worker) return createInPage<Result>(inPage, kind, pageFilesets.get(fileset) ?? fileset, options);
    // Compiled on the page and kept there, so that a later start on the page's thread neither
    // fetches nor compiles it again, and runs the code the check's worker has optimised.
    // One that cannot be compiled here is left to the worker.
    const runtime = await compile(fileset.wasmBinaryPath).catch(() => undefined);
    return createInWorker<Result>(worker, kind, fileset, options, runtime);
  }

  return {
    resolveFileset: (wasmRoot) => resolveLocated(inPage, wasmRoot, pageFilesets),
    createFaceLandmarker: (fileset, options) => create<FaceDetection>('face', fileset, options),
    createHandLandmarker: (fileset, options) => create<HandDetection>('hand', fileset, options),
  };
}
