/**
 * Frame sequences run through every stage (features, filter, baseline, candidates, conflicts,
 * state machine) as the engine chains them: which gesture fires, when, and that a still face
 * fires nothing.
 */
import { describe, expect, it } from 'vitest';
import { holdTimeFor } from './gestureStateMachine';
import { HAND_POSES } from './testing/hand';
import { buildSequence, firstFiring, type Segment } from './testing/sequences';
import { detectCandidates } from './candidates';
import { mergeEngineConfig } from './engineConfig';
import { StageChain } from './testing/stageChain';
import type { EngineConfigPatch } from './engineConfig';

const STEP_MS = 33;
const NEUTRAL: Segment = { frames: 40, face: {} };
const CLOSED_EYES = { eyes: { openness: 0.05 }, blendshapes: { eyeBlinkLeft: 1, eyeBlinkRight: 1 } };

function runScenario(segments: Segment[], patch: EngineConfigPatch = {}) {
  const steps = new StageChain(patch).run(buildSequence(segments, { stepMs: STEP_MS }));
  const events = steps.flatMap((s) => s.events);
  return { steps, events, fired: events.map((e) => e.key) };
}

/** Start time of segment `index` in a sequence of `segments`. */
const onsetOf = (segments: Segment[], index: number) =>
  segments.slice(0, index).reduce((frames, s) => frames + s.frames, 0) * STEP_MS;

describe('a still neutral face', () => {
  it('fires nothing over ten seconds and has no active candidate, once the baseline is ready at frame 30', () => {
    const { steps, events } = runScenario([{ frames: 300, face: {} }]);
    expect(events).toEqual([]);
    expect(steps.findIndex((s) => s.baseline.ready)).toBe(29);
    expect(steps.every((s) => s.candidates.every((c) => !c.active))).toBe(true);
  });

  it('does not learn from faceless frames: readiness needs 30 frames with a face', () => {
    const { steps } = runScenario([
      { frames: 10, face: null },
      { frames: 40, face: {} },
    ]);
    expect(steps.findIndex((s) => s.baseline.ready)).toBe(39);
  });

  it('neither detects nor fires before the baseline is ready', () => {
    const { steps, events } = runScenario([
      { frames: 29, face: { blendshapes: { mouthSmileLeft: 1, mouthSmileRight: 1 } } },
    ]);
    expect(events).toEqual([]);
    expect(steps.every((s) => s.candidates.length === 0)).toBe(true);
  });
});

describe('gestures held past their hold time', () => {
  it.each<[string, Segment, string]>([
    ['a left look', { frames: 15, face: { eyes: { irisX: -0.15 } } }, 'eye_left'],
    ['a look down', { frames: 15, face: { eyes: { irisY: 0.2 } } }, 'eye_down'],
    ['a head turn', { frames: 15, face: { rotation: { yaw: 0.3 } } }, 'head_right'],
    ['a nod up', { frames: 20, face: { rotation: { pitch: -0.35 } } }, 'head_up'],
    ['closed eyes', { frames: 15, face: CLOSED_EYES }, 'eyes_closed'],
    [
      'a left-eye wink',
      { frames: 15, face: { leftEye: { openness: 0.05 }, blendshapes: { eyeBlinkLeft: 1 } } },
      'left_wink',
    ],
    ['a smile', { frames: 15, face: { blendshapes: { mouthSmileLeft: 0.9, mouthSmileRight: 0.9 } } }, 'smile'],
    ['a pucker', { frames: 20, face: { blendshapes: { mouthPucker: 0.9 } } }, 'pucker_lips'],
    ['a thumbs-up', { frames: 20, face: {}, hand: HAND_POSES.thumbsUp }, 'thumbs_up'],
    ['an open palm', { frames: 20, face: {}, hand: HAND_POSES.openPalm }, 'open_palm'],
    ['a pointing finger', { frames: 20, face: {}, hand: HAND_POSES.pointLeft }, 'point_left'],
  ])('%s fires %s exactly once, one hold time after the filter lets it through', (_name, gesture, key) => {
    const segments = [NEUTRAL, gesture, { frames: 15, face: {} }];
    const { events, steps } = runScenario(segments);
    expect(events.map((e) => e.key)).toEqual([key]);
    const [event] = events;
    const firstActive = steps.find((s) => s.candidates.some((c) => c.key === key && c.active))!.tMs;
    expect(event.startedAt).toBe(firstActive);
    expect(event.firedAt - event.startedAt).toBeGreaterThanOrEqual(holdTimeFor(event.key, 220));
    expect(event.firedAt - event.startedAt).toBeLessThan(holdTimeFor(event.key, 220) + STEP_MS);
    // Smoothing and the median let the gesture through within a few frames of its onset.
    expect(firstActive - onsetOf(segments, 1)).toBeLessThanOrEqual(4 * STEP_MS);
  });

  it('fires nothing for a blink shorter than the hold time', () => {
    const { fired } = runScenario([NEUTRAL, { frames: 2, face: CLOSED_EYES }, { frames: 20, face: {} }]);
    expect(fired).toEqual([]);
  });

  it('fires the thumbs-up, not the finger count or the fist it also shows', () => {
    const { steps, fired } = runScenario([NEUTRAL, { frames: 30, face: {}, hand: HAND_POSES.thumbsUp }]);
    expect(fired).toEqual(['thumbs_up']);
    // Before conflict resolution the pose also reads as one finger and as a fist.
    const config = mergeEngineConfig(undefined, {});
    const detected = new Set(
      steps
        .filter((s) => s.baseline.ready)
        .flatMap((s) =>
          detectCandidates(s.features, config, new Set())
            .filter((c) => c.active)
            .map((c) => c.key),
        ),
    );
    expect(detected).toContain('one_finger');
    expect(detected).toContain('closed_fist');
  });

  it('fires a gesture held again after a release once more, after the cooldown', () => {
    const look = { frames: 12, face: { eyes: { irisX: -0.15 } } };
    const { events } = runScenario([NEUTRAL, look, { frames: 6, face: {} }, look]);
    expect(events.map((e) => e.key)).toEqual(['eye_left', 'eye_left']);
  });

  it('swaps left and right with an axis multiplier of -1', () => {
    const look = { frames: 15, face: { eyes: { irisX: -0.15 } } };
    expect(runScenario([NEUTRAL, look], { axisMultipliers: { eyeX: -1 } }).fired).toEqual(['eye_right']);
    const point = { frames: 20, face: {}, hand: HAND_POSES.pointLeft };
    expect(runScenario([NEUTRAL, point], { axisMultipliers: { handPointX: -1 } }).fired).toEqual(['point_right']);
  });

  it('fires only enabled gestures', () => {
    const smile = { frames: 15, face: { blendshapes: { mouthSmileLeft: 0.9, mouthSmileRight: 0.9 } } };
    expect(runScenario([NEUTRAL, smile], { enabledGestures: ['eye_left'] }).fired).toEqual([]);
  });

  it('restarts a hold after a faceless frame and still fires', () => {
    const smiling = { blendshapes: { mouthSmileLeft: 0.9, mouthSmileRight: 0.9 } };
    const { events } = runScenario([
      NEUTRAL,
      { frames: 3, face: smiling },
      { frames: 1, face: null },
      { frames: 10, face: smiling },
    ]);
    // The faceless frame is a release: the hold restarts after it.
    expect(events.map((e) => e.key)).toEqual(['smile']);
    expect(events[0].startedAt).toBe(onsetOf([NEUTRAL, { frames: 3 }, { frames: 1 }], 3));
  });
});

describe('the neutral follows a slow change of resting pose', () => {
  it('drifts towards a new resting gaze while nothing is detected', () => {
    const chain = new StageChain();
    const steps = chain.run(buildSequence([NEUTRAL, { frames: 300, face: { eyes: { irisX: -0.03 } } }]));
    const rest = steps.slice(45);
    expect(rest.flatMap((s) => s.events)).toEqual([]);
    expect(Math.abs(rest.at(-1)!.features.eyeX)).toBeLessThan(Math.abs(rest[0].features.eyeX) * 0.6);
  });
});

describe('first firings in a recorded-style session', () => {
  it('fires each gesture of a mixed session in order', () => {
    const segments: Segment[] = [
      NEUTRAL,
      { frames: 15, face: { eyes: { irisX: -0.15 } } },
      { frames: 10, face: {} },
      { frames: 20, face: {}, hand: HAND_POSES.thumbsUp },
      { frames: 10, face: {} },
      { frames: 15, face: { rotation: { yaw: 0.3 } } },
      { frames: 10, face: {} },
    ];
    const firings = firstFiring(runScenario(segments).steps);
    expect([...firings.keys()]).toEqual(['eye_left', 'thumbs_up', 'head_right']);
  });
});
