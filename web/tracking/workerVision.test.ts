import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkerReply, WorkerRequest } from './landmarkerProtocol';
import { faceLandmarkerOptions, handLandmarkerOptions } from './trackingSession';
import { visionAssetPaths } from './visionAssets';
import { WORKER_LOAD_FAILED_TEXT, checkVision, workerVision } from './workerVision';

const ASSETS = visionAssetPaths();
const FILESET = {
  wasmLoaderPath: 'http://page/wrenlow-vision/wasm/l.js',
  wasmBinaryPath: 'http://page/wrenlow-vision/wasm/b.wasm',
};

interface Script {
  webgl?: boolean;
  loadFails?: boolean;
  create?: (request: Extract<WorkerRequest, { type: 'create' }>) => WorkerReply;
}

/** A worker answering from a script, a task later, as a real one does. */
class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((event: { data: WorkerReply }) => void) | null = null;
  onerror: ((event: { message: string; preventDefault(): void }) => void) | null = null;
  readonly received: WorkerRequest[] = [];
  terminated = false;

  constructor(private readonly script: Script) {
    FakeWorker.made.push(this);
  }

  postMessage(request: WorkerRequest): void {
    this.received.push(request);
    setTimeout(() => {
      if (this.terminated) return;
      if (this.script.loadFails) {
        this.onerror?.({ message: '', preventDefault: () => {} });
        return;
      }
      const reply = this.reply(request);
      if (reply) this.onmessage?.({ data: reply });
    });
  }

  terminate(): void {
    this.terminated = true;
  }

  private reply(request: WorkerRequest): WorkerReply | null {
    switch (request.type) {
      case 'probe':
        return { type: 'probed', webgl: this.script.webgl ?? true };
      case 'create':
        return this.script.create?.(request) ?? { type: 'created', slot: request.slot };
      case 'detect':
        return {
          type: 'detected',
          slot: request.slot,
          id: request.id,
          result: { landmarks: [[{ x: request.tMs, y: 0 }]] },
        };
      default:
        return null;
    }
  }
}

const vision = (script: Script = {}) => workerVision(() => new FakeWorker(script) as unknown as Worker);
const bitmap = () => ({ close: vi.fn() }) as unknown as ImageBitmap;

afterEach(() => {
  FakeWorker.made = [];
});

describe('workerVision', () => {
  it('runs the face and the hand each in a worker of its own, with the model located in full', async () => {
    globalThis.location = { href: 'http://page/index.html' } as Location;
    const v = vision();
    // A worker fetches its model itself.
    expect(await v.takesModelBytes!()).toBe(false);
    const face = await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    const hand = await v.createHandLandmarker(FILESET, handLandmarkerOptions(ASSETS, 'CPU'));
    const [faceWorker, handWorker] = FakeWorker.made;
    expect(FakeWorker.made).toHaveLength(2);
    const created = faceWorker.received.find((r) => r.type === 'create');
    expect(created).toMatchObject({
      kind: 'face',
      options: { baseOptions: { modelAssetPath: 'http://page/wrenlow-vision/models/face_landmarker.task' } },
    });
    expect(handWorker.received.find((r) => r.type === 'create')).toMatchObject({ kind: 'hand' });

    expect(await hand.detect(bitmap(), 1034)).toEqual({ landmarks: [[{ x: 1034, y: 0 }]] });
    expect(faceWorker.received.some((r) => r.type === 'detect')).toBe(false);

    face.close();
    hand.close();
    expect(FakeWorker.made.every((w) => w.terminated)).toBe(true);
    await expect(face.detect(bitmap(), 1068)).rejects.toThrow('The landmarker was closed.');
  });

  it('passes a creation failure on as it was thrown and keeps the worker for the CPU retry', async () => {
    let attempts = 0;
    const v = vision({
      create: (request) => {
        attempts += 1;
        return attempts === 1
          ? { type: 'createFailed', slot: request.slot, failure: { isError: true, message: 'no WebGL2 for the GPU' } }
          : attempts === 2
            ? { type: 'createFailed', slot: request.slot, failure: { isError: false, value: 'bad model' } }
            : { type: 'created', slot: request.slot };
      },
    });
    await expect(v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'GPU'))).rejects.toThrow(
      'no WebGL2 for the GPU',
    );
    await expect(v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'))).rejects.toBe('bad model');
    await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    // The probe's pair of workers: the first takes every attempt in turn.
    expect(FakeWorker.made[0].received.filter((r) => r.type === 'create')).toHaveLength(3);
  });

  it.each([
    ['cannot be loaded', { loadFails: true }],
    ['offers no WebGL', { webgl: false }],
  ])(
    "runs the landmarkers on the page's thread when the worker script %s, for every later session too",
    async (_name, script) => {
      const created: string[] = [];
      const given: unknown[] = [];
      const page = {
        resolveFileset: async () => FILESET,
        createFaceLandmarker: async (_f: unknown, o: { baseOptions: { modelBytes?: unknown } }) => (
          created.push('face'),
          given.push(o.baseOptions.modelBytes),
          { detect: () => ({ faceLandmarks: [] }), close: () => {} }
        ),
        createHandLandmarker: async () => (
          created.push('hand'),
          { detect: () => ({ landmarks: [] }), close: () => {} }
        ),
      };
      const v = workerVision(() => new FakeWorker(script) as unknown as Worker, page);
      for (let session = 0; session < 2; session += 1) {
        // On the page's thread the landmarkers take their models' bytes.
        expect(await v.takesModelBytes!()).toBe(true);
        const bytes = Promise.resolve(new Uint8Array([session]));
        const face = await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU', bytes));
        expect(given.at(-1)).toBe(bytes);
        const hand = await v.createHandLandmarker(FILESET, handLandmarkerOptions(ASSETS, 'CPU'));
        expect([face.readsVideo, hand.readsVideo]).toEqual([true, true]);
        expect(await hand.detect({} as HTMLVideoElement, 1000 + session)).toEqual({ landmarks: [] });
        face.close();
        hand.close();
      }
      expect(created).toEqual(['face', 'hand', 'face', 'hand']);
      // Asked once, by the pair of workers, which are gone again.
      expect(FakeWorker.made).toHaveLength(2);
      expect(FakeWorker.made.every((w) => w.terminated)).toBe(true);
    },
  );

  it('fails with the load text when a worker after the first pair cannot be loaded', async () => {
    let spawned = 0;
    const v = workerVision(() => new FakeWorker({ loadFails: ++spawned > 2 }) as unknown as Worker);
    await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    await v.createHandLandmarker(FILESET, handLandmarkerOptions(ASSETS, 'CPU'));
    await expect(v.createHandLandmarker(FILESET, handLandmarkerOptions(ASSETS, 'CPU'))).rejects.toThrow(
      WORKER_LOAD_FAILED_TEXT,
    );
  });

  it('rejects a detection still under way when its landmarker is closed', async () => {
    const v = vision();
    const face = await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    const pending = face.detect(bitmap(), 1000);
    face.close();
    await expect(pending).rejects.toThrow('The landmarker was closed.');
  });
});

describe('checkVision', () => {
  const RUNTIME = { compiled: 'on the page' } as unknown as WebAssembly.Module;
  const onPage = async () => RUNTIME;
  const checkWorker = (script: Script) => () => new FakeWorker(script) as unknown as Worker;
  const pageRuntime = (created: string[]) => ({
    resolveFileset: async () => FILESET,
    createFaceLandmarker: async () => (
      created.push('face'),
      { detect: () => ({ faceLandmarks: [] }), close: () => {} }
    ),
    createHandLandmarker: async () => (created.push('hand'), { detect: () => ({ landmarks: [] }), close: () => {} }),
  });

  it('loads both landmarkers in one worker, also after a failed GPU attempt, and ends it with the last', async () => {
    const v = checkVision(
      checkWorker({
        create: (request) =>
          request.options.baseOptions.delegate === 'GPU'
            ? { type: 'createFailed', slot: request.slot, failure: { isError: true, message: 'no GPU' } }
            : { type: 'created', slot: request.slot },
      }),
      undefined,
      onPage,
    );
    await expect(v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'GPU'))).rejects.toThrow('no GPU');
    const face = await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    const hand = await v.createHandLandmarker(FILESET, handLandmarkerOptions(ASSETS, 'CPU'));
    expect(FakeWorker.made).toHaveLength(1);
    const creations = FakeWorker.made[0].received.filter((r) => r.type === 'create');
    expect(creations.map((r) => r.type === 'create' && r.kind)).toEqual(['face', 'face', 'hand']);
    // The page's compiled runtime, for the worker to instantiate: it stays on the page for a start.
    expect(creations.every((r) => r.type === 'create' && r.runtime === RUNTIME)).toBe(true);
    face.close();
    expect(FakeWorker.made[0].terminated).toBe(false);
    hand.close();
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('has a later check load in a fresh worker', async () => {
    for (let check = 0; check < 2; check += 1) {
      const face = await checkVision(checkWorker({}), undefined, onPage).createFaceLandmarker(
        FILESET,
        faceLandmarkerOptions(ASSETS, 'CPU'),
      );
      face.close();
    }
    expect(FakeWorker.made.map((w) => w.terminated)).toEqual([true, true]);
  });

  it.each([
    ['cannot be loaded', { loadFails: true }],
    ['offers no WebGL', { webgl: false }],
  ])("loads on the page's thread when the worker %s", async (_name, script) => {
    const created: string[] = [];
    const v = checkVision(checkWorker(script), pageRuntime(created), onPage);
    const face = await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    const hand = await v.createHandLandmarker(FILESET, handLandmarkerOptions(ASSETS, 'CPU'));
    expect([face.readsVideo, hand.readsVideo, created]).toEqual([true, true, ['face', 'hand']]);
    expect(FakeWorker.made).toHaveLength(1);
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it("holds a landmarker for the page's thread back until the check's worker has ended", async () => {
    const created: string[] = [];
    const checkFace = await checkVision(checkWorker({}), undefined, onPage).createFaceLandmarker(
      FILESET,
      faceLandmarkerOptions(ASSETS, 'CPU'),
    );
    // A session whose landmarkers run on the page, as in WebKit: its pair of workers cannot draw.
    const session = workerVision(() => new FakeWorker({ webgl: false }) as unknown as Worker, pageRuntime(created));
    const pageFace = session.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(created).toEqual([]);
    checkFace.close();
    expect((await pageFace).readsVideo).toBe(true);
    expect(created).toEqual(['face']);
  });

  it('leaves the runtime to the worker when the page cannot compile it', async () => {
    const v = checkVision(checkWorker({}), undefined, () => Promise.reject(new Error('no streaming compilation')));
    await v.createFaceLandmarker(FILESET, faceLandmarkerOptions(ASSETS, 'CPU'));
    expect(FakeWorker.made[0].received.find((r) => r.type === 'create')).not.toHaveProperty('runtime');
  });
});
