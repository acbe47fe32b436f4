import { describe, expect, it } from 'vitest';
import { NeutralBaseline } from './neutralBaseline';
import { rawFeatures } from './testing/features';
import type { RawFrameFeatures } from './types';

const frame = rawFeatures;

function readyBaseline(neutral: Partial<RawFrameFeatures> = {}, target = 5): NeutralBaseline {
  const baseline = new NeutralBaseline(target, 0.075);
  for (let i = 0; i < target; i += 1) baseline.update(frame(neutral));
  expect(baseline.get().ready).toBe(true);
  return baseline;
}

describe('NeutralBaseline learning', () => {
  it.each([
    ['both eyes at 0.56', { leftEyeClosure: 0.56, rightEyeClosure: 0.56 }, false],
    ['both eyes at 0.55', { leftEyeClosure: 0.55, rightEyeClosure: 0.55 }, true],
    ['only one eye closed', { leftEyeClosure: 0.95, rightEyeClosure: 0 }, true],
    ['tracking quality 0.28', { trackingQuality: 0.28 }, true],
    ['tracking quality 0.279', { trackingQuality: 0.279 }, false],
    ['no face', { facePresent: false }, false],
  ])('a frame with %s is accepted: %s', (_name, overrides, accepted) => {
    const baseline = new NeutralBaseline(30, 0.075);
    expect(baseline.update(frame(overrides)).samples).toBe(accepted ? 1 : 0);
  });

  it('takes the first four frames without the stillness test, then skips frames that moved', () => {
    const baseline = new NeutralBaseline(30, 0.075);
    expect(baseline.update(frame({ rawHeadYaw: 0.08 })).samples).toBe(1);
    for (let i = 0; i < 3; i += 1) baseline.update(frame({ rawHeadYaw: 0.08 }));
    const neutral = baseline.get().headYaw;
    expect(baseline.update(frame({ rawHeadYaw: neutral + 0.08 })).samples).toBe(4);
    expect(baseline.update(frame({ rawHeadYaw: neutral + 0.07 })).samples).toBe(5);
  });

  it('starts over when the first frames were off and the face then stays still elsewhere', () => {
    const baseline = new NeutralBaseline(30, 0.075);
    for (let i = 0; i < 4; i += 1) baseline.update(frame({ rawHeadRoll: 0.24 }));
    const still = frame({ rawHeadRoll: -0.07 });
    // Seven refusals in a row keep the first mean; the eighth starts learning from that frame.
    for (let i = 0; i < 7; i += 1) expect(baseline.update(still).samples).toBe(4);
    expect(baseline.update(still)).toMatchObject({ samples: 1, headRoll: -0.07 });
    for (let i = 0; i < 29; i += 1) baseline.update(still);
    expect(baseline.get()).toMatchObject({ ready: true, samples: 30 });
    expect(baseline.get().headRoll).toBeCloseTo(-0.07, 12);
  });

  it('a refused frame between accepted ones does not count towards a restart', () => {
    const baseline = new NeutralBaseline(30, 0.075);
    for (let i = 0; i < 4; i += 1) baseline.update(frame({ rawHeadYaw: 0 }));
    for (let round = 0; round < 5; round += 1) {
      for (let i = 0; i < 7; i += 1) baseline.update(frame({ rawHeadYaw: 0.2 }));
      baseline.update(frame({ rawHeadYaw: 0 }));
    }
    expect(baseline.get()).toMatchObject({ samples: 9, headYaw: 0 });
  });

  /** A turn of the head and back, 0.03 rad a frame, out to 0.21 and back: `frames` frames long. */
  const passingTurn = (frames: number): Partial<RawFrameFeatures>[] =>
    Array.from({ length: frames }, (_, i) => ({ rawHeadYaw: 0.03 * Math.min(i + 3, frames + 2 - i) }));
  const held = (frames: number, overrides: Partial<RawFrameFeatures>): Partial<RawFrameFeatures>[] =>
    Array(frames).fill(overrides);

  it.each<[string, Partial<RawFrameFeatures>[], { samples: number; ready: boolean; headYaw: number }]>([
    [
      '25 still, a passing turn of 8 frames, 5 still',
      [...held(25, {}), ...passingTurn(8), ...held(5, {})],
      { samples: 30, ready: true, headYaw: 0 },
    ],
    [
      '25 still, a turn of 20 frames, 5 still',
      [...held(25, {}), ...passingTurn(20), ...held(5, {})],
      { samples: 30, ready: true, headYaw: 0 },
    ],
    [
      '25 still, a turn held 8 frames, 5 still',
      [...held(25, {}), ...held(8, { rawHeadYaw: 0.2 }), ...held(5, {})],
      { samples: 30, ready: true, headYaw: 0 },
    ],
    [
      '25 still, then settled elsewhere for longer than that',
      [...held(25, {}), ...held(26, { rawHeadYaw: 0.2 })],
      { samples: 1, ready: false, headYaw: 0.2 },
    ],
    [
      '25 still, settled elsewhere, 29 more there',
      [...held(25, {}), ...held(55, { rawHeadYaw: 0.2 })],
      { samples: 30, ready: true, headYaw: 0.2 },
    ],
    [
      'a first four that were off, then still elsewhere',
      [...held(4, { rawHeadYaw: 0.3 }), ...held(37, {})],
      { samples: 30, ready: true, headYaw: 0 },
    ],
    [
      'a first four that were off, a moving face, then still',
      [...held(4, { rawHeadYaw: 0.3 }), ...passingTurn(12), ...held(37, {})],
      { samples: 30, ready: true, headYaw: 0 },
    ],
  ])('%s: %j', (_name, frames, expected) => {
    const baseline = new NeutralBaseline(30, 0.075);
    for (const overrides of frames) baseline.update(frame(overrides));
    const { samples, ready, headYaw } = baseline.get();
    expect({ samples, ready }).toEqual({ samples: expected.samples, ready: expected.ready });
    expect(headYaw).toBeCloseTo(expected.headYaw, 12);
  });

  it('keeps the running mean and the sample standard deviation', () => {
    const baseline = new NeutralBaseline(30, 0.075);
    baseline.update(frame({ rawEyeX: 0, trackingQuality: 0.6 }));
    expect(baseline.get().eyeXNoise).toBe(0);
    const state = baseline.update(frame({ rawEyeX: 0.1, trackingQuality: 0.8 }));
    expect(state.eyeX).toBeCloseTo(0.05, 12);
    expect(state.eyeXNoise).toBeCloseTo(0.1 / Math.SQRT2, 12);
    expect(state.headYawNoise).toBe(0);
    expect(state.trackingQuality).toBeCloseTo(0.7, 12);
  });

  it('turns ready on the frame that reaches the target and centres that very frame', () => {
    const baseline = new NeutralBaseline(30, 0.075);
    const still = frame({ rawEyeY: 0.02, rawHeadPitch: -0.03 });
    for (let i = 0; i < 28; i += 1) baseline.update(still);
    const offset = frame({ rawEyeY: 0.05, rawHeadPitch: -0.03 });
    expect(baseline.update(offset).ready).toBe(false);
    expect(baseline.apply(offset).eyeY).toBe(0);
    const last = baseline.update(offset);
    expect(last).toMatchObject({ ready: true, samples: 30 });
    expect(baseline.apply(offset).eyeY).toBeCloseTo(0.05 - last.eyeY, 12);
    expect(baseline.apply(offset).headPitch).toBeCloseTo(0, 12);
  });

  it('stops learning once ready, whatever the frames hold', () => {
    const baseline = readyBaseline({ rawHeadRoll: 0.01 });
    const before = baseline.get();
    expect(baseline.update(frame({ rawHeadRoll: 0.011 }))).toEqual(before);
    expect(baseline.update(frame({ rawHeadRoll: 0.5 }))).toEqual(before);
  });

  it('hands out copies: an earlier state never changes afterwards, and changing one changes nothing', () => {
    const baseline = new NeutralBaseline(3, 0.075);
    const first = baseline.update(frame({ rawEyeX: 0.02 }));
    const firstAsReturned = structuredClone(first);
    baseline.update(frame({ rawEyeX: 0.04 }));
    baseline.update(frame({ rawEyeX: 0.04 }));
    baseline.adaptNeutral(frame({ rawEyeX: 0.05 }), 0.01);
    expect(first).toEqual(firstAsReturned);

    first.samples = 42;
    baseline.get().eyeX = 99;
    expect(baseline.get().samples).toBe(3);
    expect(baseline.get().eyeX).toBeCloseTo(0.1 / 3 + (0.05 - 0.1 / 3) * 0.01, 12);
  });

  it('starts over on reset and keeps its settings', () => {
    const baseline = readyBaseline({ rawEyeX: 0.03 });
    baseline.reset();
    expect(baseline.get()).toEqual(baseline.blank());
    expect([baseline.targetSamples, baseline.maxMovement]).toEqual([5, 0.075]);
    // m2 was cleared too: a fresh second frame gives a fresh noise.
    baseline.update(frame({ rawEyeX: 0 }));
    expect(baseline.update(frame({ rawEyeX: 0.1 })).eyeXNoise).toBeCloseTo(0.1 / Math.SQRT2, 12);
  });
});

describe('NeutralBaseline drift', () => {
  it.each([
    ['rate 0.002', 0.002, 0.002],
    ['rate 0.5 moves by at most 0.01', 0.5, 0.01],
    ['a negative rate', -0.3, 0],
  ])('with %s an offset of 0.04 moves the neutral by that share', (_name, rate, share) => {
    const baseline = readyBaseline();
    baseline.adaptNeutral(frame({ rawHeadYaw: 0.04, trackingQuality: 0.5 }), rate);
    expect(baseline.get().headYaw).toBeCloseTo(0.04 * share, 12);
    expect(baseline.get().trackingQuality).toBeCloseTo(0.9 + (0.5 - 0.9) * share, 12);
  });

  it.each([
    ['an axis 0.06 from the neutral', { rawEyeX: 0.01, rawHeadPitch: 0.06 }],
    ['tracking quality below 0.45', { rawEyeX: 0.01, trackingQuality: 0.44 }],
    ['an eye closed past 0.32', { rawEyeX: 0.01, rightEyeClosure: 0.33 }],
    ['no face', { rawEyeX: 0.01, facePresent: false }],
  ])('does not drift for a frame with %s', (_name, overrides) => {
    const baseline = readyBaseline();
    const before = baseline.get();
    baseline.adaptNeutral(frame(overrides), 0.01);
    expect(baseline.get()).toEqual(before);
  });

  it('does not drift before it is ready, and keeps samples and noise when it does', () => {
    const collecting = new NeutralBaseline(30, 0.075);
    collecting.update(frame());
    collecting.adaptNeutral(frame({ rawEyeX: 0.01 }), 0.01);
    expect(collecting.get().eyeX).toBe(0);

    const ready = readyBaseline();
    const before = ready.get();
    ready.adaptNeutral(frame({ rawEyeX: 0.01 }), 0.01);
    expect(ready.get()).toMatchObject({ samples: before.samples, ready: true, eyeXNoise: before.eyeXNoise });
  });
});

describe('NeutralBaseline.apply', () => {
  it('reports faceless frames on a ready baseline as minus the neutral, leaving facePresent to the reader', () => {
    const baseline = readyBaseline({ rawEyeX: 0.02, rawHeadYaw: -0.05 });
    const centred = baseline.apply(frame({ facePresent: false, rawEyeX: 0, rawHeadYaw: 0 }));
    expect(centred.facePresent).toBe(false);
    expect(centred.eyeX).toBeCloseTo(-0.02, 12);
    expect(centred.headYaw).toBeCloseTo(0.05, 12);
  });

  it('copies the other fields, handPointX uncentred', () => {
    const baseline = readyBaseline({ handPointX: 0.3 });
    const centred = baseline.apply(frame({ handPointX: 0.7, smile: 0.4, fingerCount: 3, handPresent: true }));
    expect(centred).toMatchObject({ handPointX: 0.7, smile: 0.4, fingerCount: 3, handPresent: true });
  });
});
