/**
 * Stand-ins for what a tracking session takes from the page: a scripted vision runtime, an
 * animation-frame clock driven by the test, and a video element with only a ready state.
 */
import type { TrackingEnvironment } from '../trackingSession';
import type { LandmarkList } from '../types';
import type {
  FaceDetection,
  FaceLandmarkerOptions,
  HandDetection,
  HandLandmarkerOptions,
  Landmarker,
  LandmarkerDelegate,
  VisionFileset,
  VisionRuntime,
} from '../visionRuntime';

/** One created landmarker: every detection time it was asked for, and whether it was closed. */
export class FakeLandmarker<Result> implements Landmarker<Result> {
  readonly calls: number[] = [];
  closed = false;

  constructor(
    readonly delegate: LandmarkerDelegate,
    private readonly respond: (tMs: number) => Result,
  ) {}

  detect(_frame: HTMLVideoElement, tMs: number): Result {
    if (this.closed) throw new Error('landmarker used after close');
    this.calls.push(tMs);
    return this.respond(tMs);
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
}

/** A vision runtime whose creations and results the test scripts; it records what it was asked. */
export class FakeVision implements VisionRuntime {
  readonly filesetRoots: string[] = [];
  readonly faceOptions: FaceLandmarkerOptions[] = [];
  readonly handOptions: HandLandmarkerOptions[] = [];
  readonly faceLandmarkers: FakeLandmarker<FaceDetection>[] = [];
  readonly handLandmarkers: FakeLandmarker<HandDetection>[] = [];
  /** Each creation waits for this before it settles, so a test can act while loading runs. */
  gate: Promise<void> = Promise.resolve();

  constructor(public script: FakeVisionScript = {}) {}

  get face(): FakeLandmarker<FaceDetection> | undefined {
    return this.faceLandmarkers.at(-1);
  }

  get hand(): FakeLandmarker<HandDetection> | undefined {
    return this.handLandmarkers.at(-1);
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
    const delegate = options.baseOptions.delegate;
    settle(this.script.face?.[delegate]);
    const landmarker = new FakeLandmarker(delegate, (tMs) => this.script.faces?.(tMs) ?? { faceLandmarks: [] });
    this.faceLandmarkers.push(landmarker);
    return landmarker;
  }

  async createHandLandmarker(
    _fileset: VisionFileset,
    options: HandLandmarkerOptions,
  ): Promise<FakeLandmarker<HandDetection>> {
    this.handOptions.push(options);
    await this.gate;
    const delegate = options.baseOptions.delegate;
    settle(this.script.hand?.[delegate]);
    const landmarker = new FakeLandmarker(delegate, (tMs) => this.script.hands?.(tMs) ?? { landmarks: [] });
    this.handLandmarkers.push(landmarker);
    return landmarker;
  }
}

/** Throws the scripted failure (a text is thrown as it is, not wrapped in an Error). */
function settle(outcome: CreationOutcome | undefined): void {
  if (outcome === undefined || outcome === 'ok') return;
  throw outcome;
}

/**
 * Animation frames on a clock the test moves: `advance` runs every frame due up to the target
 * time, one display refresh apart, each with its own timestamp.
 */
export class FakeFrames {
  nowMs: number;
  private nextId = 1;
  private pending = new Map<number, (tMs: number) => void>();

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

  /** Runs one refresh: the clock moves on and every waiting callback gets the new time. */
  frame(stepMs = this.refreshMs): void {
    this.nowMs += stepMs;
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const callback of due) callback(this.nowMs);
  }

  /** Runs as many refreshes as fit into `durationMs`. */
  run(durationMs: number, stepMs = this.refreshMs): void {
    const count = Math.round(durationMs / stepMs);
    for (let i = 0; i < count; i += 1) this.frame(stepMs);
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
  (url: string, init: RequestInit): Promise<Pick<Response, 'status'>>;
  calls: Array<{ url: string; init: RequestInit }>;
}

export function fakeFetch(answer: number | Error = 200): FakeFetch {
  const calls: FakeFetch['calls'] = [];
  const fetchFn = async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    if (answer instanceof Error) throw answer;
    return { status: answer };
  };
  return Object.assign(fetchFn, { calls });
}

export interface FakeEnvironment extends TrackingEnvironment {
  vision: FakeVision;
  frames: FakeFrames;
  fetch: FakeFetch;
}

export function fakeEnvironment(
  script: FakeVisionScript = {},
  { manifestStatus = 200 as number | Error, startMs = 1000, refreshMs = 1000 / 60 } = {},
): FakeEnvironment {
  const frames = new FakeFrames(startMs, refreshMs);
  return {
    vision: new FakeVision(script),
    frames,
    requestFrame: frames.request,
    cancelFrame: frames.cancel,
    now: () => frames.nowMs,
    fetch: fakeFetch(manifestStatus),
  };
}

/** A face landmarker result with these faces, each carrying its own blendshapes and matrix. */
export function faceDetection(
  faces: ReadonlyArray<{ landmarks: LandmarkList; smile?: number }>,
): FaceDetection {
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
