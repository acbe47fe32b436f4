import { describe, expect, it } from 'vitest';
import type { EngineConfigPatch } from './engineConfig';
import { GestureEngine, type EngineSnapshot } from './gestureEngine';
import { NO_FACE, type FaceFrameOptions } from './testing/face';
import { NO_HAND } from './testing/hand';
import { buildSequence, firstFiring, type Segment } from './testing/sequences';
import { ENGINE_GESTURE_ORDER, type GestureKey } from './vocabulary';

const NEUTRAL_FRAMES = 30;

/** Feeds the segments, one frame every 33 ms from `startMs`, and returns every snapshot. */
function run(engine: GestureEngine, segments: Segment[], startMs = 0): EngineSnapshot[] {
  return buildSequence(segments, { startMs }).map(({ face, hand, tMs }) => engine.process(face, hand, tMs));
}

const neutral = (frames = NEUTRAL_FRAMES): Segment => ({ frames, face: {} });
const pose = (frames: number, face: FaceFrameOptions): Segment => ({ frames, face });
const activeKeys = (snapshot: EngineSnapshot): GestureKey[] =>
  snapshot.candidates.filter((c) => c.active).map((c) => c.key);

describe('GestureEngine frame rate', () => {
  it('reports 0 first, then the first interval, then moves 12 % towards each new rate', () => {
    const engine = new GestureEngine();
    const fps = [0, 50, 100, 125].map((t) => engine.process(NO_FACE, NO_HAND, t).fps);
    expect(fps[0]).toBe(0);
    expect(fps[1]).toBeCloseTo(20, 9);
    expect(fps[2]).toBeCloseTo(0.88 * 20 + 0.12 * 20, 9);
    expect(fps[3]).toBeCloseTo(0.88 * 20 + 0.12 * 40, 9);
  });

  it.each([
    ['the same timestamp', 500],
    ['an earlier timestamp', 400],
  ])('counts %s as 1 ms apart', (_name, second) => {
    const engine = new GestureEngine();
    engine.process(NO_FACE, NO_HAND, 500);
    expect(engine.process(NO_FACE, NO_HAND, second).fps).toBe(1000);
  });

  it('keeps the rate through recenter and forgets it on reset', () => {
    const engine = new GestureEngine();
    engine.process(NO_FACE, NO_HAND, 0);
    engine.process(NO_FACE, NO_HAND, 40);
    engine.recenter();
    expect(engine.process(NO_FACE, NO_HAND, 80).fps).toBeCloseTo(25, 9);
    engine.reset();
    expect(engine.process(NO_FACE, NO_HAND, 120).fps).toBe(0);
    expect(engine.process(NO_FACE, NO_HAND, 160).fps).toBeCloseTo(25, 9);
  });
});

describe('GestureEngine before the baseline is ready', () => {
  it('gives no candidates and no events, and faceless frames teach the baseline nothing', () => {
    const engine = new GestureEngine();
    const snapshots = run(engine, [
      neutral(10),
      { frames: 5, face: null },
      pose(NEUTRAL_FRAMES - 11, { blendshapes: { browInnerUp: 0.95 } }),
    ]);
    for (const snapshot of snapshots) {
      expect(snapshot.candidates).toEqual([]);
      expect(snapshot.events).toEqual([]);
      expect(snapshot.runtime.map((row) => row.key)).toEqual([...ENGINE_GESTURE_ORDER]);
    }
    expect(snapshots[9].baseline.samples).toBe(10);
    expect(snapshots[14].baseline.samples).toBe(10);
    expect(snapshots.at(-1)!.baseline).toMatchObject({ samples: NEUTRAL_FRAMES - 1, ready: false });
  });

  it('becomes ready on the 30th good frame, detects from then on and fires after the hold', () => {
    const engine = new GestureEngine();
    const snapshots = run(engine, [neutral(), pose(20, { blendshapes: { browInnerUp: 0.95 } })]);
    expect(snapshots[NEUTRAL_FRAMES - 1].baseline.ready).toBe(true);
    expect(snapshots[NEUTRAL_FRAMES - 1].candidates).toHaveLength(32);
    const fired = firstFiring(snapshots);
    expect([...fired.keys()]).toEqual(['brow_raise']);
    // Hold of 165 ms from the first active frame, in 33 ms frames.
    const holdStart = snapshots.find((s) => activeKeys(s).includes('brow_raise'))!.timestamp;
    expect(fired.get('brow_raise')).toBe(holdStart + 165);
  });
});

describe('GestureEngine latching', () => {
  // brow_raise at sensitivity 0.5 needs 0.684, or 0.684 x 0.62 = 0.424 while latched.
  const raised = (score: number): FaceFrameOptions => ({ blendshapes: { browInnerUp: score } });

  it('judges a gesture active on the previous frame against its lowered threshold', () => {
    const held = new GestureEngine();
    const afterHold = run(held, [neutral(), pose(15, raised(0.72)), pose(20, raised(0.6))]);
    expect(afterHold.slice(-20).every((s) => activeKeys(s).includes('brow_raise'))).toBe(true);

    const fresh = new GestureEngine();
    const straight = run(fresh, [neutral(), pose(35, raised(0.6))]);
    expect(straight.some((s) => activeKeys(s).includes('brow_raise'))).toBe(false);
  });

  it('does not latch a gesture that conflict resolution switched off', () => {
    const engine = new GestureEngine();
    // Smile and brow raise are both detected with a lead of 0.02: single-gesture mode keeps neither.
    const tie = run(engine, [
      neutral(),
      pose(15, { blendshapes: { browInnerUp: 0.72, mouthSmileLeft: 0.7, mouthSmileRight: 0.7 } }),
    ]);
    expect(activeKeys(tie.at(-1)!)).toEqual([]);
    const after = run(engine, [pose(20, raised(0.6))], tie.at(-1)!.timestamp + 33);
    expect(after.some((s) => activeKeys(s).includes('brow_raise'))).toBe(false);
  });
});

describe('GestureEngine neutral drift', () => {
  const lookingSlightlyAside: FaceFrameOptions = { eyes: { irisX: 0.025 } };

  it('drifts the neutral towards a still pose in which nothing is detected', () => {
    const engine = new GestureEngine();
    const snapshots = run(engine, [neutral(), pose(60, lookingSlightlyAside)]);
    const readyAt = snapshots[NEUTRAL_FRAMES - 1].baseline.eyeX;
    expect(snapshots.at(-1)!.baseline.eyeX).toBeGreaterThan(readyAt + 0.001);
  });

  it('keeps the neutral while a gesture is detected, even one switched off by conflict resolution', () => {
    const engine = new GestureEngine();
    const snapshots = run(engine, [
      neutral(),
      pose(60, {
        ...lookingSlightlyAside,
        blendshapes: { browInnerUp: 0.72, mouthSmileLeft: 0.7, mouthSmileRight: 0.7 },
      }),
    ]);
    // Once both expressions have risen past their thresholds, every frame detects them.
    const steady = snapshots.slice(-40);
    expect(steady.every((s) => activeKeys(s).length === 0)).toBe(true);
    expect(steady.at(-1)!.baseline.eyeX).toBe(steady[0].baseline.eyeX);
  });
});

describe('GestureEngine axis multipliers', () => {
  const lookingRight: FaceFrameOptions = { eyes: { irisX: 0.2 } };

  it.each([
    [1, 'eye_right'],
    [-1, 'eye_left'],
  ] as const)('with eyeX multiplier %i a positive gaze reads as %s', (multiplier, expected) => {
    const engine = new GestureEngine({ axisMultipliers: { eyeX: multiplier } });
    const last = run(engine, [neutral(), pose(10, lookingRight)]).at(-1)!;
    expect(Math.sign(last.features.eyeX)).toBe(multiplier);
    expect(activeKeys(last)).toEqual([expected]);
  });

  it('applies a head multiplier to the snapshot features and leaves the other axes alone', () => {
    const engine = new GestureEngine({ axisMultipliers: { headYaw: -1 } });
    const last = run(engine, [neutral(), pose(15, { rotation: { yaw: 0.3 } })]).at(-1)!;
    expect(last.features.headYaw).toBeLessThan(-0.2);
    expect(activeKeys(last)).toEqual(['head_left']);
  });
});

describe('GestureEngine configure', () => {
  const script: Segment[] = [
    neutral(),
    pose(4, { blendshapes: { browInnerUp: 0.95 } }),
    pose(12, { blendshapes: { browInnerUp: 0.95 } }),
  ];

  it('with only enabledGestures leaves the baseline, filter, latched set and phases untouched', () => {
    const reference = run(new GestureEngine(), script);
    const engine = new GestureEngine();
    const frames = buildSequence(script);
    const snapshots = frames.map(({ face, hand, tMs }, index) => {
      // Mid-learning and mid-hold: neither may notice.
      if (index === 12 || index === NEUTRAL_FRAMES + 2)
        engine.configure({ enabledGestures: [...ENGINE_GESTURE_ORDER] });
      return engine.process(face, hand, tMs);
    });
    expect(snapshots).toEqual(reference);
  });

  it('switches a disabled gesture off from the next frame, as an inactive candidate with confidence 0', () => {
    const engine = new GestureEngine();
    const before = run(engine, [neutral(), pose(10, { blendshapes: { browInnerUp: 0.95 } })]).at(-1)!;
    expect(activeKeys(before)).toEqual(['brow_raise']);
    engine.configure({ enabledGestures: ['smile'] });
    const after = run(engine, [pose(1, { blendshapes: { browInnerUp: 0.95 } })], before.timestamp + 33)[0];
    expect(after.candidates.find((c) => c.key === 'brow_raise')).toMatchObject({ active: false, confidence: 0 });
    expect(after.baseline.ready).toBe(true);
  });

  it.each<[string, EngineConfigPatch]>([
    ['autoCenterSamples', { autoCenterSamples: 10 }],
    ['autoCenterMaxMovement', { autoCenterMaxMovement: 0.05, autoCenterSamples: 10 }],
  ])('with a new %s restarts the baseline learning', (_name, patch) => {
    const engine = new GestureEngine();
    const learnt = run(engine, [neutral()]).at(-1)!;
    expect(learnt.baseline.ready).toBe(true);
    engine.configure(patch);
    const relearning = run(engine, [neutral(10)], learnt.timestamp + 33);
    expect(relearning.slice(0, 9).every((s) => s.candidates.length === 0 && !s.baseline.ready)).toBe(true);
    expect(relearning[0].baseline.samples).toBe(1);
    expect(relearning[9].baseline.ready).toBe(true);
  });

  it('with the same auto-centre values keeps the ready baseline', () => {
    const engine = new GestureEngine();
    const learnt = run(engine, [neutral()]).at(-1)!;
    engine.configure({ autoCenterSamples: 30, autoCenterMaxMovement: 0.075, sensitivity: 0.8 });
    expect(run(engine, [neutral(1)], learnt.timestamp + 33)[0].baseline.samples).toBe(NEUTRAL_FRAMES);
  });

  it('applies a new hold time to a hold already running', () => {
    const engine = new GestureEngine();
    const snapshots = run(engine, [neutral(), pose(3, { blendshapes: { browInnerUp: 0.95 } })]);
    const holdStart = snapshots.find((s) => activeKeys(s).includes('brow_raise'))!.timestamp;
    engine.configure({ activationHoldMs: 600 });
    const rest = run(engine, [pose(20, { blendshapes: { browInnerUp: 0.95 } })], snapshots.at(-1)!.timestamp + 33);
    // Other face gestures: 600 x 0.75 = 450, capped at 320 ms.
    expect(firstFiring(rest).get('brow_raise')).toBe(holdStart + 33 * Math.ceil(320 / 33));
  });
});

describe('GestureEngine recenter', () => {
  it('relearns the neutral from the current pose and starts every gesture over', () => {
    const engine = new GestureEngine();
    const turned = { rotation: { yaw: 0.3 } };
    const before = run(engine, [neutral(), pose(10, turned)]).at(-1)!;
    expect(activeKeys(before)).toEqual(['head_right']);
    expect(before.runtime.find((r) => r.key === 'head_right')!.phase).not.toBe('IDLE');

    engine.recenter();
    const after = run(engine, [pose(NEUTRAL_FRAMES + 5, turned)], before.timestamp + 33);
    expect(after[0].baseline.samples).toBe(1);
    expect(after[0].runtime.every((r) => r.phase === 'IDLE')).toBe(true);
    expect(after.at(-1)!.baseline.ready).toBe(true);
    expect(Math.abs(after.at(-1)!.features.headYaw)).toBeLessThan(0.02);
    expect(after.flatMap((s) => s.events)).toEqual([]);
  });
});
