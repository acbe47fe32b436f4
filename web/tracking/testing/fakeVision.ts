/**
 * Stand-ins for what a tracking session takes from the page: scripted landmarkers that answer
 * after a scripted time, an animation-frame clock driven by the test, frames taken from a video
 * element that has only a ready state.
 */
import type { TrackingEnvironment } from '../trackingSession';
import type { LandmarkList } from '../types';
import type {
  FaceDetection,
  FaceLandmarkerOptions,
  HandDetection,
  HandLandmarkerOptions,
  LandmarkerDelegate,
  VisionFileset,
} from '../visionRuntime';
import type { FrameLandmarker, TrackingVision } from '../workerVision';

/** Runs `callback` once the fake clock has reached `dueMs`. */
type Schedule = (dueMs: number, callback: () => void) => void;

/**
 * One created landmarker: every detection time it was asked for, how many detections are under
 * way at most, and whether it was closed. Each detection answers `latencyMs` of fake time after
 * the frame it was asked for (at once when 0).
 */
export class FakeLandmarker<Result> implements FrameLandmarker<Result> {
  readonly calls: number[] = [];
  closed = false;
  inFlight = 0;
  maxInFlight = 0;

  constructor(
    readonly delegate: LandmarkerDelegate,
    private readonly respond: (tMs: number) => Result,
    private readonly latencyMs: number,
    private readonly schedule: Schedule,
    /** On the page's thread: reads the video element, and detects within the call. */
    readonly readsVideo = false,
  ) {}

  detect(frame: ImageBitmap | HTMLVideoElement, tMs: number): Promise<Result> {
    if (!this.readsVideo) (frame as ImageBitmap).close();
    if (this.closed) return Promise.reject(new Error('landmarker used after close'));
    this.calls.push(tMs);
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    const answer = new Promise<Result>((resolve, reject) => {
      const settle = () => {
        try {
          resolve(this.respond(tMs));
        } catch (thrown) {
          reject(thrown);
        }
      };
      if (this.latencyMs > 0) this.schedule(tMs + this.latencyMs, settle);
      else settle();
    });
    return answer.finally(() => {
      this.inFlight -= 1;
    });
  }

  close(): void {
    this.closed = true;
  }
}

export type CreationOutcome = 'ok' | Error | string;

export interface FakeVisionScript {
  /** Outcome of each creation attempt, per delegate; 'ok' by default. */
  face?: Partial<Record<LandmarkerDelegate, CreationOutcome>>;
  hand?: Partial<Record<LandmarkerDelegate, CreationOutcome>>;
  fileset?: CreationOutcome;
  faces?: (tMs: number) => FaceDetection;
  hands?: (tMs: number) => HandDetection;
  /** Fake time from a frame to its detection's answer; 0 (at once) by default. */
  faceLatencyMs?: number;
  handLatencyMs?: number;
  /**
   * Both landmarkers on the page's thread, reading the video element (as in WebKit); they take
   * their models' bytes there, and wait for them as the runtime does.
   */
  inPage?: boolean;
}

/** A vision runtime whose creations and results the test scripts; it records what it was asked. */
export class FakeVision implements TrackingVision {
  readonly filesetRoots: string[] = [];
  readonly faceOptions: FaceLandmarkerOptions[] = [];
  readonly handOptions: HandLandmarkerOptions[] = [];
  readonly faceLandmarkers: FakeLandmarker<FaceDetection>[] = [];
  readonly handLandmarkers: FakeLandmarker<HandDetection>[] = [];
  /** Per creation attempt, the model's bytes it was given (as text), or null for its path. */
  readonly faceModels: Array<string | null> = [];
  readonly handModels: Array<string | null> = [];
  /** Each creation waits for this before it settles, so a test can act while loading runs. */
  gate: Promise<void> = Promise.resolve();

  constructor(
    public script: FakeVisionScript = {},
    private readonly schedule: Schedule = (_dueMs, callback) => callback(),
  ) {}

  get face(): FakeLandmarker<FaceDetection> | undefined {
    return this.faceLandmarkers.at(-1);
  }

  get hand(): FakeLandmarker<HandDetection> | undefined {
    return this.handLandmarkers.at(-1);
  }

  async takesModelBytes(): Promise<boolean> {
    return this.script.inPage ?? false;
  }

  async resolveFileset(wasmRoot: string): Promise<VisionFileset> {
    this.filesetRoots.push(wasmRoot);
    await this.gate;
    settle(this.script.fileset);
    return { wasmLoaderPath: `${wasmRoot}/loader.js`, wasmBinaryPath: `${wasmRoot}/runtime.wasm` };
  }

  async createFaceLandmarker(
    _fileset: VisionFileset,
    options: FaceLandmarkerOptions,
  ): Promise<FakeLandmarker<FaceDetection>> {
    this.faceOptions.push(options);
    await this.gate;
    this.faceModels.push(await modelText(options.baseOptions.modelBytes));
    const delegate = options.baseOptions.delegate;
    settle(this.script.face?.[delegate]);
    const landmarker = new FakeLandmarker(
      delegate,
      (tMs) => this.script.faces?.(tMs) ?? { faceLandmarks: [] },
      this.script.faceLatencyMs ?? 0,
      this.schedule,
      this.script.inPage ?? false,
    );
    this.faceLandmarkers.push(landmarker);
    return landmarker;
  }

  async createHandLandmarker(
    _fileset: VisionFileset,
    options: HandLandmarkerOptions,
  ): Promise<FakeLandmarker<HandDetection>> {
    this.handOptions.push(options);
    await this.gate;
    this.handModels.push(await modelText(options.baseOptions.modelBytes));
    const delegate = options.baseOptions.delegate;
    settle(this.script.hand?.[delegate]);
    const landmarker = new FakeLandmarker(
      delegate,
      (tMs) => this.script.hands?.(tMs) ?? { landmarks: [] },
      this.script.handLatencyMs ?? 0,
      this.schedule,
      this.script.inPage ?? false,
    );
    this.handLandmarkers.push(landmarker);
    return landmarker;
  }
}

/** Waits for the bytes as the runtime does, so that their failure fails the creation. */
async function modelText(bytes: Promise<Uint8Array> | undefined): Promise<string | null> {
  return bytes ? new TextDecoder().decode(await bytes) : null;
}

/** Throws the scripted failure (a text is thrown as it is, not wrapped in an Error). */
function settle(outcome: CreationOutcome | undefined): void {
  if (outcome === undefined || outcome === 'ok') return;
  throw outcome;
}

/** Lets every promise continuation that is ready run. */
export const settled = (): Promise<void> => new Promise((resolve) => setImmediate(resolve));

/**
 * Animation frames on a clock the test moves: `run` plays every frame due up to the target time,
 * one display refresh apart, each with its own timestamp. Scheduled answers are delivered when the
 * clock reaches them, before the frames of that time, and their continuations run before the next
 * refresh.
 */
export class FakeFrames {
  nowMs: number;
  private nextId = 1;
  private pending = new Map<number, (tMs: number) => void>();
  private timers: Array<{ dueMs: number; callback: () => void }> = [];

  constructor(
    startMs = 1000,
    readonly refreshMs = 1000 / 60,
  ) {
    this.nowMs = startMs;
  }

  get pendingCount(): number {
    return this.pending.size;
  }

  request = (callback: (tMs: number) => void): number => {
    const id = this.nextId++;
    this.pending.set(id, callback);
    return id;
  };

  cancel = (id: number): void => {
    this.pending.delete(id);
  };

  schedule = (dueMs: number, callback: () => void): void => {
    this.timers.push({ dueMs, callback });
    this.timers.sort((a, b) => a.dueMs - b.dueMs);
  };

  /** Runs one refresh: the clock moves on, due answers arrive, then every waiting frame callback. */
  async frame(stepMs = this.refreshMs): Promise<void> {
    // What the previous frame (or a start) set going has answered before the display refreshes.
    await settled();
    this.nowMs += stepMs;
    while (this.timers.length > 0 && this.timers[0].dueMs <= this.nowMs) {
      this.timers.shift()!.callback();
      await settled();
    }
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const callback of due) callback(this.nowMs);
    await settled();
  }

  /** Runs as many refreshes as fit into `durationMs`. */
  async run(durationMs: number, stepMs = this.refreshMs): Promise<void> {
    const count = Math.round(durationMs / stepMs);
    for (let i = 0; i < count; i += 1) await this.frame(stepMs);
  }
}

export interface FakeVideo {
  readyState: number;
}

export function fakeVideo(readyState = 4): HTMLVideoElement & FakeVideo {
  // The session reads only the ready state; the fake landmarkers never look at the frame.
  return { readyState } as unknown as HTMLVideoElement & FakeVideo;
}

export interface FakeFetch {
  (url: string, init: RequestInit): Promise<Pick<Response, 'ok' | 'status' | 'arrayBuffer'>>;
  calls: Array<{ url: string; init: RequestInit }>;
}

export type FetchAnswer = number | Error;

/** Per location, the answer, or when it comes (a test holds a fetch back that way). */
export type FetchAnswers = (url: string) => FetchAnswer | Promise<FetchAnswer>;

/** Answers every location with `answer`, or each with what `answer` gives; a body is its location. */
export function fakeFetch(answer: FetchAnswer | FetchAnswers = 200): FakeFetch {
  const calls: FakeFetch['calls'] = [];
  const fetchFn = async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    const status = typeof answer === 'function' ? await answer(url) : answer;
    if (status instanceof Error) throw status;
    const body = new TextEncoder().encode(url);
    return { status, ok: status >= 200 && status <= 299, arrayBuffer: async () => body.buffer };
  };
  return Object.assign(fetchFn, { calls });
}

export interface FakeEnvironment extends TrackingEnvironment {
  vision: FakeVision;
  /** The landmarkers of `checkOnly` sessions. */
  check: FakeVision;
  frames: FakeFrames;
  fetch: FakeFetch;
  /** Frames taken from the video, and how many of them were closed again. */
  captures: { taken: number; closed: number };
}

export function fakeEnvironment(
  script: FakeVisionScript = {},
  {
    manifestStatus = 200 as FetchAnswer,
    modelStatus = 200 as FetchAnswer | FetchAnswers,
    startMs = 1000,
    refreshMs = 1000 / 60,
  } = {},
): FakeEnvironment {
  const frames = new FakeFrames(startMs, refreshMs);
  const captures = { taken: 0, closed: 0 };
  const check = new FakeVision(script, frames.schedule);
  return {
    vision: new FakeVision(script, frames.schedule),
    check,
    checkVision: () => check,
    frames,
    captures,
    captureFrame: async () => {
      captures.taken += 1;
      return { width: 640, height: 480, close: () => void (captures.closed += 1) } as ImageBitmap;
    },
    requestFrame: frames.request,
    cancelFrame: frames.cancel,
    now: () => frames.nowMs,
    fetch: fakeFetch((url) =>
      url.endsWith('asset-manifest.json')
        ? manifestStatus
        : typeof modelStatus === 'function'
          ? modelStatus(url)
          : modelStatus,
    ),
  };
}

/** A face landmarker result with these faces, each carrying its own blendshapes and matrix. */
export function faceDetection(faces: ReadonlyArray<{ landmarks: LandmarkList; smile?: number }>): FaceDetection {
  return {
    faceLandmarks: faces.map((face) => face.landmarks),
    faceBlendshapes: faces.map((face) => ({
      categories: [
        { categoryName: 'mouthSmileLeft', score: face.smile ?? 0 },
        { categoryName: 'mouthSmileRight', score: face.smile ?? 0 },
      ],
    })),
    facialTransformationMatrixes: faces.map(() => ({ rows: 4, columns: 4, data: IDENTITY_4X4 })),
  };
}

const IDENTITY_4X4 = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
