import { describe, expect, it, vi } from 'vitest';
import type { EngineSnapshot } from './gestureEngine';
import { buildFace } from './testing/face';
import {
  fakeEnvironment,
  faceDetection,
  fakeVideo,
  settled,
  type FakeEnvironment,
  type FakeVisionScript,
} from './testing/fakeVision';
import { buildHand } from './testing/hand';
import { TrackingSession, gesturesNeedHands, type TrackingSessionOptions } from './trackingSession';
import { visionAssetPaths } from './visionAssets';
import type { GestureKey } from './vocabulary';

const ASSETS = visionAssetPaths();
const ASSETS_MISSING =
  'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.';
const RUNTIME_FAILED =
  'Wrenlow tracking engine could not start its local MediaPipe runtime. Reinstall or update Wrenlow if this continues.';
const NOT_INITIALIZED = 'Tracking session must be initialized before start().';

const USER_FACE = buildFace({ centreX: 0.5, centreY: 0.46, faceWidth: 0.24, faceHeight: 0.3 });
const OTHER_FACE = buildFace({ centreX: 0.85, centreY: 0.4, faceWidth: 0.24, faceHeight: 0.3 });
const HAND = buildHand({ wrist: { x: 0.6, y: 0.8 }, palmLength: 0.1 });

interface Harness {
  session: TrackingSession;
  env: FakeEnvironment;
  video: ReturnType<typeof fakeVideo>;
  snapshots: EngineSnapshot[];
  errors: Error[];
  diagnostics: unknown[];
}

function harness(
  options: Partial<TrackingSessionOptions> = {},
  script: FakeVisionScript = {},
  env: FakeEnvironment = fakeEnvironment({ faces: () => faceDetection([{ landmarks: USER_FACE }]), ...script }),
): Harness {
  const snapshots: EngineSnapshot[] = [];
  const errors: Error[] = [];
  const diagnostics: unknown[] = [];
  const video = fakeVideo();
  const session = new TrackingSession(
    video,
    {
      assets: ASSETS,
      onSnapshot: (snapshot) => snapshots.push(snapshot),
      onError: (error) => errors.push(error),
      onDiagnostics: (value) => diagnostics.push(value),
      ...options,
    },
    env,
  );
  return { session, env, video, snapshots, errors, diagnostics };
}

async function running(options: Partial<TrackingSessionOptions> = {}, script: FakeVisionScript = {}): Promise<Harness> {
  const h = harness(options, script);
  await h.session.initialize();
  h.session.start();
  await settled();
  return h;
}

const gaps = (times: readonly number[]): number[] =>
  times.slice(1).map((t, i) => Math.round((t - times[i]) * 1000) / 1000);

describe('TrackingSession rates', () => {
  it.each([
    [{ targetFps: 60 }, 30, 18],
    [{ targetFps: 4 }, 10, 10],
    [{ targetFps: 30, handFps: 40 }, 30, 30],
    [{ handFps: 2 }, 30, 5],
    [{ targetFps: 10 }, 10, 10],
    [{}, 30, 18],
  ])('clamps %j to face %i and hand %i per second', (rates, target, hand) => {
    const { session } = harness(rates);
    expect([session.targetFps, session.handFps]).toEqual([target, hand]);
  });

  it.each([
    ['16 ms', 16, 48],
    ['10 ms', 10, 40],
    ['33.3 ms (a little under the interval)', 33.3, 66.6],
    ['34 ms', 34, 34],
  ])(
    'with animation frames every %s processes a frame every %d ms at the cap of 30',
    async (_name, refreshMs, expectedGap) => {
      const env = fakeEnvironment({ faces: () => faceDetection([{ landmarks: USER_FACE }]) }, { refreshMs });
      const h = harness({}, {}, env);
      await h.session.initialize();
      h.session.start();
      await env.frames.run(1000);
      const times = h.snapshots.map((s) => s.timestamp);
      expect(new Set(gaps(times))).toEqual(new Set([expectedGap]));
      expect(env.vision.face!.calls).toEqual(times);
      expect(h.snapshots.at(-1)!.fps).toBeCloseTo(1000 / expectedGap, 6);
    },
  );

  it.each([
    ["on the page's thread", true],
    ['in workers', false],
  ])(
    'runs the hand on its own schedule at its cap (%s), and the engine reuses the last hand in between',
    async (_name, inPage) => {
      const h = await running({ handFps: 18 }, { hands: () => ({ landmarks: [HAND] }), inPage });
      await h.env.frames.run(1000, 10);
      // Face frames every 40 ms; the hand's 55.6 ms are counted in time, so it runs every 60 ms.
      expect(new Set(gaps(h.env.vision.face!.calls))).toEqual(new Set([40]));
      expect(new Set(gaps(h.env.vision.hand!.calls))).toEqual(new Set([60]));
      expect(h.snapshots.length).toBeGreaterThan(20);
      // On the page's thread the first snapshot already has the hand detected in its own frame.
      expect(h.snapshots.slice(inPage ? 0 : 1).every((s) => s.features.handPresent)).toBe(true);
    },
  );

  /** A hand in view on every third hand detection, so that each snapshot shows which one it got. */
  function alternatingHands() {
    const seen: Array<{ tMs: number; present: boolean }> = [];
    const hands = (tMs: number) => {
      const present = seen.length % 3 === 0;
      seen.push({ tMs, present });
      return { landmarks: present ? [HAND] : [] };
    };
    /** The hand of the newest detection on a frame not later than `tMs`, absent before the first. */
    const newestUpTo = (tMs: number) => seen.filter((hand) => hand.tMs <= tMs).at(-1)?.present ?? false;
    return { hands, newestUpTo };
  }

  it("on the page's thread, the snapshot of a frame with a hand detection carries that very hand", async () => {
    const { hands, newestUpTo } = alternatingHands();
    const h = await running({ handFps: 18 }, { hands, inPage: true });
    await h.env.frames.run(1500, 10);
    const handFrames = new Set(h.env.vision.hand!.calls);
    const shared = h.snapshots.filter((s) => handFrames.has(s.timestamp));
    expect(shared.length).toBeGreaterThan(5);
    expect(h.snapshots.map((s) => s.features.handPresent)).toEqual(h.snapshots.map((s) => newestUpTo(s.timestamp)));
    expect(new Set(shared.map((s) => s.features.handPresent))).toEqual(new Set([true, false]));
  });

  it('in workers, a hand that answers before an earlier face frame waits for a later snapshot', async () => {
    // The hand answers within 10 ms, the face after 90 ms: hands of later frames are in before the face.
    const { hands, newestUpTo } = alternatingHands();
    const env = fakeEnvironment(
      { faces: () => faceDetection([{ landmarks: USER_FACE }]), hands, faceLatencyMs: 90, handLatencyMs: 10 },
      { refreshMs: 17 },
    );
    const h = harness({}, {}, env);
    await h.session.initialize();
    h.session.start();
    await env.frames.run(2000);
    expect(h.snapshots.length).toBeGreaterThan(10);
    expect(h.snapshots.map((s) => s.features.handPresent)).toEqual(h.snapshots.map((s) => newestUpTo(s.timestamp)));
    expect(h.errors).toEqual([]);
  });

  it.each([
    ['a slow hand does not slow the face', { faceLatencyMs: 10, handLatencyMs: 150 }, [34], 1000 / 150],
    ['a slow face does not slow the hand', { faceLatencyMs: 90, handLatencyMs: 10 }, [102], 18],
  ])('%s: each landmarker works on one frame at a time, side by side', async (_name, latency, faceGaps, handRate) => {
    const env = fakeEnvironment(
      { faces: () => faceDetection([{ landmarks: USER_FACE }]), hands: () => ({ landmarks: [HAND] }), ...latency },
      { refreshMs: 17 },
    );
    const h = harness({}, {}, env);
    await h.session.initialize();
    h.session.start();
    await env.frames.run(3060);
    const { face, hand } = env.vision;
    expect(new Set(gaps(face!.calls))).toEqual(new Set(faceGaps));
    expect([face!.maxInFlight, hand!.maxInFlight]).toEqual([1, 1]);
    expect(hand!.calls.length / 3).toBeGreaterThan(handRate * 0.85);
    expect(hand!.calls.length / 3).toBeLessThanOrEqual(18);
    expect(gaps(hand!.calls).every((gap) => gap >= 1000 / 18)).toBe(true);
    expect(h.snapshots.map((s) => s.timestamp)).toEqual(face!.calls.slice(0, h.snapshots.length));
    expect(h.snapshots.at(-1)!.features.handPresent).toBe(true);
    expect(h.errors).toEqual([]);
  });

  it('closes every frame it takes', async () => {
    const h = await running({}, { hands: () => ({ landmarks: [HAND] }) });
    await h.env.frames.run(500);
    expect(h.env.captures.taken).toBe(h.env.vision.face!.calls.length + h.env.vision.hand!.calls.length);
    expect(h.env.captures.closed).toBe(h.env.captures.taken);
  });

  it('gives each landmarker strictly increasing timestamps, across a stop and a restart', async () => {
    const h = await running({}, { hands: () => ({ landmarks: [HAND] }) });
    await h.env.frames.run(300);
    h.session.stop();
    // The restart's first step uses the current time, which may lie within the last interval.
    h.env.frames.nowMs -= 5;
    h.session.start();
    await h.env.frames.run(300);
    for (const calls of [h.env.vision.face!.calls, h.env.vision.hand!.calls]) {
      expect(calls.length).toBeGreaterThan(3);
      expect(gaps(calls).every((gap) => gap > 0)).toBe(true);
    }
  });

  it('skips frames whose video data is not ready, but keeps asking for frames', async () => {
    const h = await running();
    h.video.readyState = 1;
    await h.env.frames.run(200);
    expect(h.env.vision.face!.calls).toHaveLength(1);
    expect(h.env.frames.pendingCount).toBe(1);
    h.video.readyState = 2;
    await h.env.frames.run(100);
    expect(h.env.vision.face!.calls.length).toBeGreaterThan(1);
  });
});

describe('TrackingSession hand tracking', () => {
  it.each<[string, GestureKey[] | undefined, boolean, boolean]>([
    ['all gestures (no list)', undefined, false, true],
    ['an empty list', [], false, false],
    ['face gestures only', ['smile', 'eye_left'], false, false],
    ['one hand gesture among them', ['smile', 'thumbs_up'], false, true],
    ['an empty list in calibration', [], true, true],
  ])('with %s runs the hand landmarker: %s', async (_name, enabledGestures, forceHandTracking, expected) => {
    const h = await running(
      { engine: enabledGestures ? { enabledGestures } : {}, forceHandTracking },
      { hands: () => ({ landmarks: [HAND] }) },
    );
    await h.env.frames.run(500);
    expect(h.session.handTrackingEnabled).toBe(expected);
    expect(h.env.vision.hand!.calls.length > 0).toBe(expected);
    expect(h.snapshots.at(-1)!.features.handPresent).toBe(expected);
  });

  it('follows configureEngine: on with a hand gesture, off again without, and the engine then gets no hand', async () => {
    const h = await running({ engine: { enabledGestures: ['smile'] } }, { hands: () => ({ landmarks: [HAND] }) });
    await h.env.frames.run(200);
    expect(h.env.vision.hand!.calls).toEqual([]);

    h.session.configureEngine({ enabledGestures: ['smile', 'pinch'] });
    await h.env.frames.run(200);
    expect(h.env.vision.hand!.calls.length).toBeGreaterThan(0);
    expect(h.snapshots.at(-1)!.features.handPresent).toBe(true);

    const handRuns = h.env.vision.hand!.calls.length;
    h.session.configureEngine({ sensitivity: 0.7 });
    expect(h.session.handTrackingEnabled).toBe(true);
    h.session.configureEngine({ enabledGestures: [] });
    await h.env.frames.run(200);
    expect(h.env.vision.hand!.calls).toHaveLength(handRuns);
    expect(h.snapshots.at(-1)!.features.handPresent).toBe(false);
  });

  it('gesturesNeedHands is true without a list and for any hand gesture', () => {
    expect(gesturesNeedHands(undefined)).toBe(true);
    expect(gesturesNeedHands([])).toBe(false);
    expect(gesturesNeedHands(['five_fingers'])).toBe(true);
    expect(gesturesNeedHands(['head_up', 'brow_raise'])).toBe(false);
  });
});

describe('TrackingSession initialize', () => {
  it('checks the manifest with force-cache, resolves the runtime root and creates face then hand', async () => {
    const h = harness();
    await h.session.initialize();
    expect(h.env.fetch.calls).toEqual([{ url: '/wrenlow-vision/asset-manifest.json', init: { cache: 'force-cache' } }]);
    expect(h.env.vision.filesetRoots).toEqual(['/wrenlow-vision/wasm']);
    expect(h.env.vision.faceOptions).toEqual([
      {
        baseOptions: { modelAssetPath: '/wrenlow-vision/models/face_landmarker.task', delegate: 'GPU' },
        runningMode: 'VIDEO',
        numFaces: 2,
        outputFaceBlendshapes: true,
        outputFacialTransformationMatrixes: true,
        minFaceDetectionConfidence: 0.52,
        minFacePresenceConfidence: 0.52,
        minTrackingConfidence: 0.52,
      },
    ]);
    expect(h.env.vision.handOptions).toEqual([
      {
        baseOptions: { modelAssetPath: '/wrenlow-vision/models/hand_landmarker.task', delegate: 'GPU' },
        runningMode: 'VIDEO',
        numHands: 1,
        minHandDetectionConfidence: 0.55,
        minHandPresenceConfidence: 0.55,
        minTrackingConfidence: 0.55,
      },
    ]);
    expect(h.diagnostics).toEqual([{ faceDelegate: 'GPU', handDelegate: 'GPU' }]);
  });

  it.each([
    [
      'the GPU fails for the face only',
      { face: { GPU: new Error('no WebGL2') } },
      { faceDelegate: 'CPU', handDelegate: 'GPU' },
    ],
    [
      'there is no usable GPU at all',
      { face: { GPU: 'lost' }, hand: { GPU: new Error('no WebGL2') } },
      { faceDelegate: 'CPU', handDelegate: 'CPU' },
    ],
  ] as const)('falls back to the CPU with identical options when %s', async (_name, script, expected) => {
    const h = harness({}, script);
    await h.session.initialize();
    expect(h.diagnostics).toEqual([expected]);
    expect([h.session.faceDelegate, h.session.handDelegate]).toEqual([expected.faceDelegate, expected.handDelegate]);
    const [first, retry] = h.env.vision.faceOptions;
    if (expected.faceDelegate === 'CPU') {
      expect(retry).toEqual({ ...first, baseOptions: { ...first.baseOptions, delegate: 'CPU' } });
    }
  });

  it('reports the delegates as UNKNOWN until the landmarkers exist', () => {
    const { session } = harness();
    expect([session.faceDelegate, session.handDelegate]).toEqual(['UNKNOWN', 'UNKNOWN']);
  });

  it.each([
    ['answers 404', 404],
    ['answers 304 from a stale proxy', 304],
    ['fails', new TypeError('Failed to fetch')],
  ])('fails with the assets-missing text when the manifest request %s, and creates nothing', async (_name, answer) => {
    const h = harness({}, {}, fakeEnvironment({}, { manifestStatus: answer }));
    await expect(h.session.initialize()).rejects.toThrow(ASSETS_MISSING);
    expect(h.env.vision.filesetRoots).toEqual([]);
    expect(h.env.vision.faceOptions).toEqual([]);
  });

  it.each([
    ['the runtime files cannot be resolved', { fileset: new Error('loader 404') }, 'loader 404'],
    [
      'the face model fails on the CPU too',
      { face: { GPU: new Error('gpu'), CPU: new Error('model 404') } },
      'model 404',
    ],
    ['the hand fails with a thrown text', { hand: { GPU: 'x', CPU: 'bad model' } }, 'Unknown tracking engine error'],
  ] as const)('fails with the runtime text when %s', async (_name, script, detail) => {
    const h = harness({}, script);
    await expect(h.session.initialize()).rejects.toThrow(`${RUNTIME_FAILED} (${detail})`);
    expect(h.diagnostics).toEqual([]);
  });

  it('fails with the runtime text when the diagnostics listener throws', async () => {
    const h = harness({
      onDiagnostics: () => {
        throw new Error('listener broke');
      },
    });
    await expect(h.session.initialize()).rejects.toThrow(`${RUNTIME_FAILED} (listener broke)`);
  });

  it('passes the cause on unchanged without a manifest location', async () => {
    const cause = new Error('model 404');
    const h = harness({ assets: { ...ASSETS, manifestUrl: '' } }, { face: { GPU: cause, CPU: cause } });
    await expect(h.session.initialize()).rejects.toBe(cause);
    expect(h.env.fetch.calls).toEqual([]);
  });

  it('keeps a created face landmarker after the hand fails, cannot start, and releases it on close', async () => {
    const h = harness({}, { hand: { GPU: new Error('gpu'), CPU: new Error('hand model 404') } });
    await expect(h.session.initialize()).rejects.toThrow('hand model 404');
    expect(h.env.vision.face!.closed).toBe(false);
    expect(() => h.session.start()).toThrow(NOT_INITIALIZED);
    h.session.close();
    expect(h.env.vision.face!.closed).toBe(true);
  });

  it('releases the landmarkers that a second initialize replaces', async () => {
    const h = harness();
    await h.session.initialize();
    const [face, hand] = [h.env.vision.face!, h.env.vision.hand!];
    await h.session.initialize();
    expect([face.closed, hand.closed]).toEqual([true, true]);
    expect([h.env.vision.face!.closed, h.env.vision.hand!.closed]).toEqual([false, false]);
  });

  it('keeps nothing that finishes loading after close, so the session cannot start', async () => {
    const h = harness();
    let release!: () => void;
    h.env.vision.gate = new Promise((resolve) => (release = resolve));
    const loading = h.session.initialize();
    await Promise.resolve();
    h.session.close();
    release();
    await loading;
    expect(h.env.vision.faceLandmarkers.every((l) => l.closed)).toBe(true);
    expect(h.env.vision.handLandmarkers.every((l) => l.closed)).toBe(true);
    expect(h.diagnostics).toEqual([]);
    expect(() => h.session.start()).toThrow(NOT_INITIALIZED);
  });
});

const FACE_MODEL = '/wrenlow-vision/models/face_landmarker.task';
const HAND_MODEL = '/wrenlow-vision/models/hand_landmarker.task';
const MANIFEST = '/wrenlow-vision/asset-manifest.json';

/** A fetch answer that comes when the test says so. */
function heldBack(): { answer: Promise<number | Error>; give(answer: number | Error): void } {
  let give!: (answer: number | Error) => void;
  return { answer: new Promise((resolve) => (give = resolve)), give };
}

describe('TrackingSession models fetched while the runtime loads', () => {
  it.each([
    ["on the page's thread", { inPage: true }, {}, [MANIFEST, FACE_MODEL, HAND_MODEL], [FACE_MODEL], [HAND_MODEL]],
    ['in workers, which fetch their own', {}, {}, [MANIFEST], [null], [null]],
    ["for the engine check, even on the page's thread", { inPage: true }, { checkOnly: true }, [MANIFEST], [], []],
  ] as const)('%s', async (_name, script, options, fetched, faceModels, handModels) => {
    const h = harness(options, script);
    await h.session.initialize();
    expect(h.env.fetch.calls.map((call) => call.url)).toEqual(fetched);
    // The fake's model bytes are their location's text: each landmarker got its own model.
    expect(h.env.vision.faceModels).toEqual(faceModels);
    expect(h.env.vision.handModels).toEqual(handModels);
    expect(h.env.vision.faceOptions.map((o) => o.baseOptions.modelAssetPath)).toEqual(
      faceModels.length ? [FACE_MODEL] : [],
    );
  });

  it('asks for the hand model once the face model has come, before the face landmarker exists', async () => {
    const face = heldBack();
    const h = harness(
      {},
      {},
      fakeEnvironment({ inPage: true }, { modelStatus: (url) => (url === FACE_MODEL ? face.answer : 200) }),
    );
    const loading = h.session.initialize();
    await settled();
    expect(h.env.fetch.calls.map((call) => call.url)).toEqual([MANIFEST, FACE_MODEL]);
    // The runtime is under way meanwhile: the face's creation waits only for its bytes.
    expect(h.env.vision.faceOptions).toHaveLength(1);
    face.give(200);
    await loading;
    expect(h.env.fetch.calls.map((call) => call.url)).toEqual([MANIFEST, FACE_MODEL, HAND_MODEL]);
    expect(h.env.vision.faceModels).toEqual([FACE_MODEL]);
  });

  it('gives the CPU the bytes the GPU attempt had, and a later CPU rebuild fetches its model itself', async () => {
    const h = harness(
      {},
      {
        inPage: true,
        face: { GPU: new Error('no WebGL2') },
        hands: () => {
          if (h.env.vision.hand?.delegate === 'GPU') throw new Error('GL lost');
          return { landmarks: [HAND] };
        },
      },
    );
    await h.session.initialize();
    expect(h.env.vision.faceModels).toEqual([FACE_MODEL, FACE_MODEL]);
    h.session.start();
    await h.env.frames.run(100);
    await vi.waitFor(() => expect(h.session.handDelegate).toBe('CPU'));
    expect(h.env.vision.handModels).toEqual([HAND_MODEL, null]);
    expect(h.env.fetch.calls.filter((call) => call.url === HAND_MODEL)).toHaveLength(1);
  });

  it.each([
    ['the face model answers 404', FACE_MODEL, 404, `Failed to fetch model: ${FACE_MODEL} (404)`, 0],
    ['the hand model cannot be fetched', HAND_MODEL, new TypeError('Load failed'), 'Load failed', 1],
  ] as const)(
    'fails with the runtime text, as a landmarker fetching its own model does, when %s',
    async (_name, failing, answer, detail, faces) => {
      const h = harness(
        {},
        {},
        fakeEnvironment({ inPage: true }, { modelStatus: (url) => (url === failing ? answer : 200) }),
      );
      await expect(h.session.initialize()).rejects.toThrow(`${RUNTIME_FAILED} (${detail})`);
      expect(h.env.vision.faceLandmarkers).toHaveLength(faces);
      expect(h.env.vision.handLandmarkers).toEqual([]);
      expect(h.diagnostics).toEqual([]);
    },
  );

  it.each([
    ['the hand model fails after the close', new TypeError('Load failed')],
    ['the hand model comes after the close', 200],
  ] as const)('keeps nothing when closed while a model comes: %s', async (_name, handAnswer) => {
    const hand = heldBack();
    const h = harness(
      {},
      {},
      fakeEnvironment({ inPage: true }, { modelStatus: (url) => (url === HAND_MODEL ? hand.answer : 200) }),
    );
    const loading = h.session.initialize().catch((error: Error) => error.message);
    await vi.waitFor(() => expect(h.env.vision.handOptions).toHaveLength(1));
    h.session.close();
    hand.give(handAnswer);
    const ended = await loading;
    expect(h.env.vision.faceLandmarkers.every((l) => l.closed)).toBe(true);
    expect(h.env.vision.handLandmarkers.every((l) => l.closed)).toBe(true);
    expect(h.diagnostics).toEqual([]);
    expect(() => h.session.start()).toThrow(NOT_INITIALIZED);
    expect(ended === undefined || ended.startsWith(RUNTIME_FAILED)).toBe(true);
  });

  it('ends without an unhandled rejection when closed before a landmarker takes its model', async () => {
    const face = heldBack();
    const hand = heldBack();
    const env = fakeEnvironment(
      { inPage: true },
      { modelStatus: (url) => (url === FACE_MODEL ? face.answer : hand.answer) },
    );
    const h = harness({}, {}, env);
    let release!: () => void;
    h.env.vision.gate = new Promise((resolve) => (release = resolve));
    const loading = h.session.initialize();
    await settled();
    h.session.close();
    release();
    face.give(200);
    await loading;
    // The hand's model, which nothing takes any more, still comes, and fails.
    await vi.waitFor(() => expect(h.env.fetch.calls.map((call) => call.url)).toContain(HAND_MODEL));
    hand.give(new TypeError('Load failed'));
    await settled();
    expect(h.env.vision.handOptions).toEqual([]);
    expect(h.env.vision.faceLandmarkers.every((l) => l.closed)).toBe(true);
  });
});

describe('TrackingSession engine check', () => {
  it("loads both landmarkers through the check's vision, reports them, cannot start, and releases them on close", async () => {
    const h = harness({ checkOnly: true });
    await h.session.initialize();
    expect(h.env.vision.faceOptions).toEqual([]);
    expect([h.env.check.faceLandmarkers.length, h.env.check.handLandmarkers.length]).toEqual([1, 1]);
    expect(h.diagnostics).toEqual([{ faceDelegate: 'GPU', handDelegate: 'GPU' }]);
    expect(() => h.session.start()).toThrow('A tracking session that only checks the engine cannot start.');
    h.session.close();
    expect([h.env.check.face!.closed, h.env.check.hand!.closed]).toEqual([true, true]);
  });
});

describe('TrackingSession lifecycle', () => {
  it('refuses to start before initialize and after close', async () => {
    const h = harness();
    expect(() => h.session.start()).toThrow(NOT_INITIALIZED);
    await h.session.initialize();
    h.session.start();
    h.session.close();
    expect([h.env.vision.face!.closed, h.env.vision.hand!.closed]).toEqual([true, true]);
    expect(() => h.session.start()).toThrow(NOT_INITIALIZED);
  });

  it('processes the first frame at once on start and ignores a second start', async () => {
    const h = harness();
    await h.session.initialize();
    h.session.start();
    h.session.start();
    // Face and hand frames are taken within the animation frame; the snapshot follows the face.
    expect(h.env.captures.taken).toBe(2);
    await settled();
    expect(h.env.vision.face!.calls).toEqual([1000]);
    expect(h.snapshots).toHaveLength(1);
    expect(h.snapshots[0].timestamp).toBe(1000);
    expect(h.env.frames.pendingCount).toBe(1);
  });

  it('stop cancels the pending frame; a restart relearns the baseline and chooses the face afresh', async () => {
    let faces = [{ landmarks: USER_FACE }];
    const h = await running({}, { faces: () => faceDetection(faces) });
    await h.env.frames.run(2000);
    expect(h.snapshots.at(-1)!.baseline.ready).toBe(true);

    h.session.stop();
    expect(h.env.frames.pendingCount).toBe(0);
    const count = h.snapshots.length;
    await h.env.frames.run(500);
    expect(h.snapshots).toHaveLength(count);

    // Somebody else sits down: without the old anchor they are taken at once.
    faces = [{ landmarks: OTHER_FACE }];
    h.session.start();
    await settled();
    const first = h.snapshots[count];
    expect(first.fps).toBe(0);
    expect(first.baseline.samples).toBe(1);
    expect(first.features.facePresent).toBe(true);
  });

  it('ends the loop when a listener stops the session from inside a snapshot', async () => {
    const h = harness({ onSnapshot: () => h.session.stop() });
    await h.session.initialize();
    h.session.start();
    await h.env.frames.run(500);
    expect(h.env.vision.face!.calls).toHaveLength(1);
    expect(h.env.frames.pendingCount).toBe(0);
  });

  it('drops the answers of detections still under way at a stop, and reports nothing for them', async () => {
    const h = await running(
      {},
      {
        hands: () => ({ landmarks: [HAND] }),
        faceLatencyMs: 60,
        handLatencyMs: 60,
      },
    );
    await h.env.frames.run(200);
    const count = h.snapshots.length;
    expect(count).toBeGreaterThan(0);
    h.session.stop();
    await h.env.frames.run(200);
    expect(h.snapshots).toHaveLength(count);

    // The hand detected before the stop is not carried into the restarted run.
    h.session.configureEngine({ enabledGestures: ['smile', 'pinch'] });
    h.session.start();
    await h.env.frames.run(70);
    expect(h.snapshots[count].features.handPresent).toBe(false);
    expect(h.snapshots[count].baseline.samples).toBe(1);
  });

  it('drops what is under way at close without an error', async () => {
    const h = await running({}, { faceLatencyMs: 60, handLatencyMs: 60 });
    await h.env.frames.run(100);
    const count = h.snapshots.length;
    h.session.close();
    await h.env.frames.run(200);
    expect(h.snapshots).toHaveLength(count);
    expect(h.errors).toEqual([]);
  });

  it('recenter restarts the baseline without stopping the loop', async () => {
    const h = await running();
    await h.env.frames.run(1500);
    expect(h.snapshots.at(-1)!.baseline.ready).toBe(true);
    const before = h.snapshots.length;
    h.session.recenter();
    await h.env.frames.run(100);
    expect(h.snapshots[before].baseline.samples).toBe(1);
    expect(h.snapshots[before].fps).toBeGreaterThan(0);
  });
});

/** Landmarkers that load on the CPU, the GPU being refused at creation. */
const ON_CPU: FakeVisionScript = { face: { GPU: new Error('no GPU') }, hand: { GPU: new Error('no GPU') } };

describe('TrackingSession per-frame failures', () => {
  it.each([
    ['at once', 0],
    ['answering later, side by side', 50],
  ])(
    'rebuilds once on the CPU when both GPU landmarkers fail on their first detection (%s), without an error',
    async (_name, latencyMs) => {
      const glLost = () => new Error("undefined is not an object (evaluating 'GLctx.activeTexture')");
      const h = harness(
        {},
        {
          faces: () => {
            if (h.env.vision.face?.delegate === 'GPU') throw glLost();
            return faceDetection([{ landmarks: USER_FACE }]);
          },
          hands: () => {
            if (h.env.vision.hand?.delegate === 'GPU') throw glLost();
            return { landmarks: [HAND] };
          },
          faceLatencyMs: latencyMs,
          handLatencyMs: latencyMs,
        },
      );
      await h.session.initialize();
      h.session.start();
      await h.env.frames.run(100);
      await vi.waitFor(() => expect(h.session.faceDelegate).toBe('CPU'));
      await h.env.frames.run(300);
      expect(h.errors).toEqual([]);
      expect(h.env.vision.faceLandmarkers.map((l) => [l.delegate, l.closed])).toEqual([
        ['GPU', true],
        ['CPU', false],
      ]);
      expect(h.env.vision.handLandmarkers.map((l) => [l.delegate, l.closed])).toEqual([
        ['GPU', true],
        ['CPU', false],
      ]);
      expect(h.diagnostics.at(-1)).toEqual({ faceDelegate: 'CPU', handDelegate: 'CPU' });
      expect(h.snapshots.length).toBeGreaterThan(3);
    },
  );

  it.each([
    ['the face detection fails', 'face'],
    ['the hand detection fails', 'hand'],
    ['a frame cannot be taken', 'capture'],
  ] as const)(
    'after good detections on the GPU, when %s once, reports it and keeps both delegates',
    async (_name, failing) => {
      // One failure, at the next chance after good tracking.
      let fail = false;
      const failNow = (where: typeof failing): boolean => {
        if (!fail || failing !== where) return false;
        fail = false;
        return true;
      };
      const env = fakeEnvironment({
        faces: () => {
          if (failNow('face')) throw new Error('face graph failed');
          return faceDetection([{ landmarks: USER_FACE }]);
        },
        hands: () => {
          if (failNow('hand')) throw new Error('hand graph failed');
          return { landmarks: [HAND] };
        },
      });
      const capture = env.captureFrame;
      env.captureFrame = (video) =>
        failNow('capture') ? Promise.reject(new Error('frame not taken')) : capture(video);
      const h = harness({}, {}, env);
      await h.session.initialize();
      h.session.start();
      await h.env.frames.run(300);
      fail = true;
      await h.env.frames.run(100);
      expect(fail).toBe(false);
      const before = h.snapshots.length;
      await h.env.frames.run(300);
      expect(h.errors.map((e) => e.message)).toEqual([
        { face: 'face graph failed', hand: 'hand graph failed', capture: 'frame not taken' }[failing],
      ]);
      expect([h.session.faceDelegate, h.session.handDelegate]).toEqual(['GPU', 'GPU']);
      expect([h.env.vision.faceLandmarkers.length, h.env.vision.handLandmarkers.length]).toEqual([1, 1]);
      expect(h.diagnostics).toEqual([{ faceDelegate: 'GPU', handDelegate: 'GPU' }]);
      expect(h.snapshots.length).toBeGreaterThan(before + 3);
    },
  );

  it('rebuilds only the landmarker whose first detection fails on the GPU', async () => {
    const h = harness(
      {},
      {
        hands: () => {
          if (h.env.vision.hand?.delegate === 'GPU') throw new Error('GL lost');
          return { landmarks: [HAND] };
        },
      },
    );
    await h.session.initialize();
    h.session.start();
    await h.env.frames.run(100);
    await vi.waitFor(() => expect(h.session.handDelegate).toBe('CPU'));
    await h.env.frames.run(200);
    expect(h.errors).toEqual([]);
    expect(h.session.faceDelegate).toBe('GPU');
    expect(h.env.vision.faceLandmarkers).toHaveLength(1);
    expect(h.diagnostics).toEqual([
      { faceDelegate: 'GPU', handDelegate: 'GPU' },
      { faceDelegate: 'GPU', handDelegate: 'CPU' },
    ]);
    expect(h.snapshots.at(-1)!.features.handPresent).toBe(true);
  });

  it('reports a CPU rebuild that fails through onError', async () => {
    const h = harness(
      {},
      {
        face: { CPU: new Error('no CPU either') },
        faces: () => {
          throw new Error('GL lost');
        },
      },
    );
    await h.session.initialize();
    h.session.start();
    await h.env.frames.run(100);
    await vi.waitFor(() => expect(h.errors.map((e) => e.message)[0]).toBe('no CPU either'));
    // Tried once: the frames that fail afterwards are reported as they are, not rebuilt again.
    await h.env.frames.run(200);
    expect(h.env.vision.faceOptions.map((o) => o.baseOptions.delegate)).toEqual(['GPU', 'CPU']);
    const later = h.errors.slice(1).map((e) => e.message);
    expect(later.length).toBeGreaterThan(3);
    expect(new Set(later)).toEqual(new Set(['GL lost']));
  });

  it.each([
    ['an error', new Error('graph failed'), 'graph failed'],
    ['a thrown non-error', 42, 'Unknown MediaPipe tracking error'],
  ])('reports %s through onError and goes on with the next frame', async (_name, thrown, message) => {
    let failing = false;
    const h = await running(
      {},
      {
        ...ON_CPU,
        faces: () => {
          if (failing) throw thrown;
          return faceDetection([{ landmarks: USER_FACE }]);
        },
      },
    );
    await h.env.frames.run(100);
    failing = true;
    await h.env.frames.run(40);
    failing = false;
    const before = h.snapshots.length;
    await h.env.frames.run(200);
    expect(h.errors.map((e) => e.message)).toEqual([message]);
    expect(h.errors[0]).toBeInstanceOf(Error);
    expect(h.snapshots.length).toBeGreaterThan(before + 3);
  });

  it('reports a listener that throws and keeps running', async () => {
    const onSnapshot = vi.fn(() => {
      throw new Error('render failed');
    });
    const h = await running({ onSnapshot });
    await h.env.frames.run(200);
    expect(onSnapshot.mock.calls.length).toBeGreaterThan(3);
    expect(h.errors).toHaveLength(onSnapshot.mock.calls.length);
  });

  it('keeps running without an error listener', async () => {
    const h = await running(
      { onError: undefined },
      {
        ...ON_CPU,
        faces: () => {
          throw new Error('x');
        },
      },
    );
    await expect(h.env.frames.run(200)).resolves.toBeUndefined();
    expect(h.env.vision.face!.calls.length).toBeGreaterThan(3);
  });
});

describe('TrackingSession primary face', () => {
  it('hands the engine the chosen face with its own blendshapes and matrix', async () => {
    const faces = [
      { landmarks: OTHER_FACE, smile: 0 },
      { landmarks: USER_FACE, smile: 0.9 },
    ];
    const h = await running({}, { faces: () => faceDetection(faces) });
    // A slightly larger user face, centred, wins the first choice over the other at the edge.
    expect(h.session.selectPrimaryFaceIndex([OTHER_FACE, USER_FACE], 0)).toBe(1);
    await h.env.frames.run(100);
    expect(h.snapshots.at(-1)!.features.smile).toBeGreaterThan(0.8);
  });

  it('reports no face for 29 frames after the user leaves, and takes the other person on the 30th', async () => {
    let faces = [{ landmarks: USER_FACE }, { landmarks: OTHER_FACE }];
    const h = await running({}, { faces: () => faceDetection(faces) });
    await h.env.frames.run(200);
    expect(h.snapshots.at(-1)!.features.facePresent).toBe(true);

    faces = [{ landmarks: OTHER_FACE }];
    const from = h.snapshots.length;
    await h.env.frames.run(40 * 33.4);
    const after = h.snapshots.slice(from).map((s) => s.features.facePresent);
    expect(after.slice(0, 29)).toEqual(Array(29).fill(false));
    expect(after.slice(29).every(Boolean)).toBe(true);
  });

  it('picks the hand nearest the user among equal hands', async () => {
    const near = buildHand({ wrist: { x: 0.55, y: 0.8 }, palmLength: 0.1 });
    const far = buildHand({ wrist: { x: 0.05, y: 0.95 }, palmLength: 0.1 });
    const h = await running();
    expect(h.session.selectPrimaryHand([far, near])).toEqual(near);
  });
});
