import { describe, expect, it } from 'vitest';
import { cooldownFor, GestureStateMachine, holdTimeFor } from './gestureStateMachine';
import { candidate, timeline } from './testing/candidates';
import type { GestureCandidate, GesturePhase } from './types';
import { ENGINE_GESTURE_ORDER, HAND_GESTURES, type GestureKey } from './vocabulary';

const FAMILY_EXAMPLES: GestureKey[] = [
  'eye_left',
  'head_up',
  'head_tilt_left',
  'pucker_lips',
  'left_wink',
  'pinch',
  'smile',
];

describe('holdTimeFor', () => {
  it.each([
    [120, [80, 260, 90, 340, 140, 160, 110]],
    [220, [99, 260, 121, 341, 187, 220, 165]],
    [600, [190, 460, 220, 680, 350, 400, 320]],
    [5000, [190, 460, 220, 680, 350, 400, 320]],
  ])('at %i ms gives the families %j', (holdMs, expected) => {
    expect(FAMILY_EXAMPLES.map((key) => holdTimeFor(key, holdMs))).toEqual(expected);
  });

  it('gives every member of a family the same time', () => {
    expect(
      new Set(['eye_left', 'eye_right', 'eye_up', 'eye_down'].map((k) => holdTimeFor(k as GestureKey, 300))).size,
    ).toBe(1);
    expect(new Set(HAND_GESTURES.map((k) => holdTimeFor(k, 300))).size).toBe(1);
    expect(['mouth_open', 'brow_raise', 'jaw_left', 'jaw_right'].map((k) => holdTimeFor(k as GestureKey, 300))).toEqual(
      [225, 225, 225, 225],
    );
  });

  it('rounds halves up', () => {
    // 300 x 0.55 = 165; 201 x 0.55 = 110.55 -> 111; 210 x 0.45 = 94.5 -> 95
    expect(holdTimeFor('head_left', 201)).toBe(111);
    expect(holdTimeFor('eye_up', 210)).toBe(95);
  });
});

describe('cooldownFor', () => {
  it.each([
    ['every gesture at the default 140 ms', 140, 45, 45],
    ['the face cap from about 667 ms', 667, 120, 120],
    ['the hand cap at 1000 ms', 1000, 180, 120],
    ['in between', 500, 90, 90],
  ])('%s', (_name, base, hand, face) => {
    expect(cooldownFor('open_palm', base)).toBe(hand);
    expect(cooldownFor('smile', base)).toBe(face);
  });
});

function run(machine: GestureStateMachine, frames: Array<{ tMs: number; candidates: GestureCandidate[] }>) {
  return frames.map(({ tMs, candidates }) => {
    const { events, runtime } = machine.update(candidates, tMs);
    return { tMs, events, row: runtime.find((r) => r.key === candidates[0]?.key) ?? runtime[0], runtime };
  });
}

describe('GestureStateMachine', () => {
  it('follows the eye_left timeline with the default times', () => {
    const machine = new GestureStateMachine(220, 140);
    const steps = run(machine, timeline('eye_left', 'xxxxx.xxxxxx'));
    const phases = steps.map((s) => s.runtime[0].phase);
    expect(phases).toEqual<GesturePhase[]>([
      'HOLDING',
      'HOLDING',
      'HOLDING',
      'FIRED',
      'FIRED',
      'COOLDOWN',
      'COOLDOWN',
      'HOLDING',
      'HOLDING',
      'HOLDING',
      'FIRED',
      'FIRED',
    ]);
    expect(steps.slice(0, 3).map((s) => s.runtime[0].progress)).toEqual(
      [0, 1 / 3, 2 / 3].map((p) => expect.closeTo(p, 9)),
    );
    expect(steps.flatMap((s) => s.events)).toEqual([
      { key: 'eye_left', confidence: 0.8, startedAt: 0, firedAt: 99 },
      { key: 'eye_left', confidence: 0.8, startedAt: 231, firedAt: 330 },
    ]);
    expect(steps[5].runtime[0]).toMatchObject({ phase: 'COOLDOWN', since: 165, progress: 0 });
  });

  it.each([
    ['eye_left', 99],
    ['head_up', 264],
    ['pucker_lips', 363],
    ['open_palm', 231],
  ] as const)('fires %s at the first 33 ms frame at or after its hold time (t = %i)', (key, firedAt) => {
    const steps = run(new GestureStateMachine(220, 140), timeline(key, 'x'.repeat(15)));
    expect(steps.flatMap((s) => s.events).map((e) => e.firedAt)).toEqual([firedAt]);
  });

  it('fires once however long the gesture is held, keeping progress 1 and the hold start', () => {
    const machine = new GestureStateMachine(220, 140);
    const steps = run(machine, timeline('smile', 'x'.repeat(300), { startMs: 1000 }));
    expect(steps.flatMap((s) => s.events)).toHaveLength(1);
    expect(steps.at(-1)!.row).toMatchObject({ phase: 'FIRED', progress: 1, since: 1000 });
  });

  it('cancels a hold on one inactive frame, without firing and without a cooldown', () => {
    const steps = run(new GestureStateMachine(220, 140), timeline('eye_right', 'xx.x'));
    expect(steps.flatMap((s) => s.events)).toEqual([]);
    expect(steps[2].runtime[1]).toMatchObject({ phase: 'IDLE', since: null });
    expect(steps[3].runtime[1]).toMatchObject({ phase: 'HOLDING', since: 99 });
  });

  it('waits out the cooldown after a short release before the next hold starts', () => {
    const steps = run(new GestureStateMachine(220, 140), timeline('eye_down', 'xxxx.xxx'));
    expect(steps.map((s) => s.runtime[3].phase).slice(3)).toEqual([
      'FIRED',
      'COOLDOWN',
      'COOLDOWN',
      'HOLDING',
      'HOLDING',
    ]);
    expect(steps[6].runtime[3].since).toBe(198);
  });

  it('returns to IDLE once the cooldown has passed without activity', () => {
    const steps = run(new GestureStateMachine(220, 140), timeline('eye_down', 'xxxx...'));
    expect(steps.map((s) => s.runtime[3].phase).slice(4)).toEqual(['COOLDOWN', 'COOLDOWN', 'IDLE']);
  });

  it('starts a new hold after reset', () => {
    const machine = new GestureStateMachine(220, 140);
    run(machine, timeline('smile', 'xxx'));
    machine.reset();
    const { runtime } = machine.update([candidate('smile', 0.9)], 100);
    expect(runtime.find((r) => r.key === 'smile')).toMatchObject({ phase: 'HOLDING', since: 100, progress: 0 });
  });

  it('applies new base times to a hold already running', () => {
    const machine = new GestureStateMachine(220, 140);
    machine.update([candidate('smile', 0.9)], 0);
    machine.configure(120, 140);
    // smile now needs 110 ms instead of 165
    expect(machine.update([candidate('smile', 0.9)], 110).events).toHaveLength(1);
  });

  it('treats a missing key as inactive and ignores unknown keys', () => {
    const machine = new GestureStateMachine(220, 140);
    machine.update([candidate('smile', 0.9)], 0);
    const stray = { key: 'wave' as GestureKey, active: true, confidence: 1, value: 1 };
    const { runtime } = machine.update([stray], 33);
    expect(runtime).toHaveLength(32);
    expect(runtime.every((r) => r.phase === 'IDLE' && r.confidence === 0)).toBe(true);
  });

  it('reports 32 runtime rows in engine order and fires several gestures of one update in that order', () => {
    const machine = new GestureStateMachine(220, 140);
    const both = [candidate('five_fingers', 0.7), candidate('open_palm', 0.9)];
    machine.update(both, 0);
    const { events, runtime } = machine.update(both, 220);
    expect(runtime.map((r) => r.key)).toEqual([...ENGINE_GESTURE_ORDER]);
    expect(events.map((e) => e.key)).toEqual(['open_palm', 'five_fingers']);
  });

  it('winds every gesture down on empty lists, as while the baseline is not ready', () => {
    const machine = new GestureStateMachine(220, 140);
    run(machine, timeline('head_left', 'xxxxxxx'));
    machine.update([], 300);
    const { runtime } = machine.update([], 400);
    expect(runtime.every((r) => r.phase === 'IDLE')).toBe(true);
  });
});
