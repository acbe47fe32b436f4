import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ControlAction, ControlSet } from '../../controls/controlSet';
import { action, binding, controlSet, region } from '../../controls/testing/fixtures';
import type { BootstrapData } from '../../service/serviceTypes';
import type { EngineSnapshot } from '../../tracking/gestureEngine';
import type { GestureKey } from '../../tracking/vocabulary';
import { chooseControlSet, dispatchFiredGestures, installDispatchWatchers, syncActiveControlSet } from './dispatch';
import type { ControlActionsResult } from '../context/nativeTypes';
import { handleSnapshot } from '../roads/snapshotRoad';
import { createFakeContext, FakeSession, type FakeContext } from '../testing/fakeContext';
import { stopTracking } from '../roads/trackingStop';

const FOCUS_REFUSAL =
  'Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will type/click there.';

const chord = (key: string, id = `press-${key}`) => action('KEYBOARD_CHORD', 0, { keys: [key] }, id);

function flashcards(): ControlSet {
  return controlSet(
    [
      binding('head_tilt_left', [chord('1')]),
      binding('head_tilt_right', [chord('3')]),
      binding('smile', [chord('x')], false),
      binding('head_left', [action('MOUSE_CLICK_REGION', 0, { regionId: 'answer' })]),
    ],
    [{ layout: 'DESKTOP_LANDSCAPE', regions: [region('other'), region('answer', 0.5, 0.5)] }],
    'cards',
  );
}

function snapshot(keys: GestureKey[], ready = true): EngineSnapshot {
  return {
    timestamp: 1000,
    features: { facePresent: true, handPresent: false },
    baseline: { ready },
    candidates: [],
    runtime: [],
    events: keys.map((key) => ({ key, confidence: 0.9, startedAt: 700, firedAt: 1000 })),
    fps: 20,
  } as unknown as EngineSnapshot;
}

/** A context with control on and the flashcards set active; native answers are held until released. */
function controlOn() {
  const ctx = createFakeContext();
  ctx.controller.trackingMode = 'CONTROL';
  ctx.controller.controlActive = true;
  ctx.store.patch({ controlActive: true, cameraOn: true });
  ctx.controller.activeControlSet = flashcards();
  const pending: {
    actions: ControlAction[];
    answer: (r: ControlActionsResult) => void;
    refuse: (reason: unknown) => void;
  }[] = [];
  ctx.fakes.bridge.executeControlActions = (actions) =>
    new Promise((answer, refuse) => pending.push({ actions: [...actions], answer, refuse }));
  return { ctx, pending };
}

const executed = (count = 1): ControlActionsResult => ({ executed: count, skipped: 0, errors: [] });
const requests = (ctx: FakeContext) => ctx.log.filter((c) => c.name === 'bridge.executeControlActions');

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('dispatchFiredGestures', () => {
  it('sends the gestures of one snapshot strictly one after the other', async () => {
    const { ctx, pending } = controlOn();
    const done = dispatchFiredGestures(ctx, snapshot(['head_tilt_left', 'head_tilt_right']));
    await vi.advanceTimersByTimeAsync(0);
    expect(pending.map((p) => p.actions[0].id)).toEqual(['press-1']);
    expect(ctx.store.get()).toMatchObject({ gestureLine: 'Head Tilt Left detected', actionLine: '1 · executing…' });
    pending[0].answer(executed());
    await vi.advanceTimersByTimeAsync(0);
    expect(pending.map((p) => p.actions[0].id)).toEqual(['press-1', 'press-3']);
    pending[1].answer(executed());
    await done;
    expect(ctx.store.get()).toMatchObject({ gestureLine: 'Head Tilt Right detected', actionLine: '3 · executed ✓' });
    expect(ctx.controller.triggerCount).toBe(2);
  });

  it('drops a pending answer after a stop and sends nothing more of the snapshot', async () => {
    const { ctx, pending } = controlOn();
    const done = dispatchFiredGestures(ctx, snapshot(['head_tilt_left', 'head_tilt_right']));
    await vi.advanceTimersByTimeAsync(0);
    await stopTracking(ctx);
    pending[0].answer({ executed: 0, skipped: 1, errors: ['late'] });
    await done;
    expect(requests(ctx)).toHaveLength(1);
    expect(ctx.controller.triggerCount).toBe(0);
    expect(ctx.store.get()).toMatchObject({ gestureLine: null, actionLine: null, errorBanner: null });
  });

  it('drops the answer of a request sent before a stop and a new start', async () => {
    const { ctx, pending } = controlOn();
    const done = dispatchFiredGestures(ctx, snapshot(['head_tilt_left', 'head_tilt_right']));
    await vi.advanceTimersByTimeAsync(0);
    ctx.controller.stopCounter += 1; // a stop, then control on again
    pending[0].answer(executed());
    await done;
    expect(requests(ctx)).toHaveLength(1);
    expect(ctx.controller.triggerCount).toBe(0);
  });

  it.each<[string, unknown, string, string]>([
    ['the focus refusal', FOCUS_REFUSAL, 'Switch to your flashcard app once', FOCUS_REFUSAL],
    ['a refusal with text', 'Wrenlow tracking is not active.', '1 · failed', 'Wrenlow tracking is not active.'],
    [
      'a refusal as an error object',
      new Error('Too many control actions in one request.'),
      '1 · failed',
      'Too many control actions in one request.',
    ],
    ['a refusal without text', undefined, '1 · failed', 'Native action failed'],
  ])('%s shows its line and banner and counts the trigger', async (_name, reason, actionLine, banner) => {
    const { ctx, pending } = controlOn();
    const done = dispatchFiredGestures(ctx, snapshot(['head_tilt_left']));
    await vi.advanceTimersByTimeAsync(0);
    pending[0].refuse(reason);
    await done;
    expect(ctx.store.get()).toMatchObject({ actionLine, errorBanner: banner });
    expect(ctx.controller.triggerCount).toBe(1);
  });

  it('reads a result with one error as failed and keeps the banner through a later success', async () => {
    const { ctx, pending } = controlOn();
    const first = dispatchFiredGestures(ctx, snapshot(['head_tilt_left']));
    await vi.advanceTimersByTimeAsync(0);
    pending[0].answer({ executed: 1, skipped: 1, errors: ['SWIPE is not a desktop action.'] });
    await first;
    expect(ctx.store.get()).toMatchObject({ actionLine: '1 · failed', errorBanner: 'SWIPE is not a desktop action.' });
    const second = dispatchFiredGestures(ctx, snapshot(['head_tilt_right']));
    await vi.advanceTimersByTimeAsync(0);
    pending[1].answer(executed());
    await second;
    expect(ctx.store.get()).toMatchObject({
      actionLine: '3 · executed ✓',
      errorBanner: 'SWIPE is not a desktop action.',
    });
  });

  it('says "No action assigned" for a disabled or missing binding, without a request or a count', async () => {
    const { ctx } = controlOn();
    await dispatchFiredGestures(ctx, snapshot(['smile']));
    expect(ctx.store.get()).toMatchObject({ gestureLine: 'Smile detected', actionLine: 'No action assigned' });
    await dispatchFiredGestures(ctx, snapshot(['pinch']));
    expect(ctx.store.get().gestureLine).toBe('Pinch detected');
    expect(requests(ctx)).toHaveLength(0);
    expect(ctx.controller.triggerCount).toBe(0);
  });

  it('sends only the region the action references', async () => {
    const { ctx, pending } = controlOn();
    const done = dispatchFiredGestures(ctx, snapshot(['head_left']));
    await vi.advanceTimersByTimeAsync(0);
    expect(requests(ctx)[0].args[1]).toEqual([region('answer', 0.5, 0.5)]);
    pending[0].answer(executed());
    await done;
    expect(ctx.store.get().actionLine).toBe('Click mapped box · executed ✓');
  });

  it('survives a binding whose actions hold records of the wrong shape', async () => {
    const { ctx, pending } = controlOn();
    const odd = [null, { kind: 'KEYBOARD_CHORD', order: 1, config: 'keys' }] as unknown as ControlAction[];
    ctx.controller.activeControlSet = controlSet([binding('smile', odd)]);
    const done = dispatchFiredGestures(ctx, snapshot(['smile']));
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get().actionLine).toBe('Keyboard shortcut · executing…');
    pending[0].answer(executed());
    await expect(done).resolves.toBeUndefined();
  });

  it.each([
    ['the baseline is ready', true, true, 'Tracking ready'],
    ['a face is centring', false, true, 'Look straight — centering'],
    ['no face is seen', false, false, 'Camera active — no face detected'],
  ])('the status says when %s', async (_name, ready, face, text) => {
    const { ctx } = controlOn();
    const shot = snapshot([], ready);
    shot.features.facePresent = face;
    await dispatchFiredGestures(ctx, shot);
    expect(ctx.store.get().statusText).toBe(text);
  });

  it('does nothing while control is off or for a calibration session', async () => {
    const { ctx } = controlOn();
    ctx.controller.trackingMode = 'CALIBRATION';
    await dispatchFiredGestures(ctx, snapshot(['head_tilt_left']));
    ctx.controller.trackingMode = 'CONTROL';
    ctx.controller.controlActive = false;
    await dispatchFiredGestures(ctx, snapshot(['head_tilt_left']));
    expect(requests(ctx)).toHaveLength(0);
    expect(ctx.store.get().statusText).toBe('Camera off');
  });

  it('runs the valid bindings of a set that holds null entries, and a fault of its own reaches the banner', async () => {
    const { ctx, pending } = controlOn();
    const session = {} as FakeSession;
    ctx.controller.trackingSession = session;
    const set = flashcards();
    ctx.controller.activeControlSet = {
      ...set,
      bindings: [null, ...set.bindings, 'text'] as unknown as ControlSet['bindings'],
      layouts: [
        null,
        { layout: 'DESKTOP_LANDSCAPE', regions: [null, region('answer', 0.5, 0.5)] },
      ] as unknown as ControlSet['layouts'],
    };
    handleSnapshot(ctx, session, snapshot(['head_left']));
    await vi.advanceTimersByTimeAsync(0);
    expect(pending.map((p) => p.actions[0].config)).toEqual([{ regionId: 'answer' }]);
    expect(requests(ctx)[0].args[1]).toEqual([region('answer', 0.5, 0.5)]);
    pending[0].answer(executed());
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get().actionLine).toBe('Click mapped box · executed ✓');

    ctx.controller.activeControlSet = {
      ...set,
      get bindings(): ControlSet['bindings'] {
        throw new Error('The set could not be read.');
      },
    };
    handleSnapshot(ctx, session, snapshot(['head_left']));
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get().errorBanner).toBe('The set could not be read.');
  });
});

describe('Control-Set choice', () => {
  function withBootstrap(sets: ControlSet[]) {
    const ctx = createFakeContext();
    const data = {
      protocol: { version: 1, minSupported: 1 },
      account: {},
      device: { id: 'd' },
      profile: sets[0],
      profiles: sets,
      gestures: [{ key: 'head_tilt_left', displayName: '', globallyEnabled: true }],
    } as BootstrapData;
    ctx.store.patch({ bootstrap: data });
    return ctx;
  }

  it('chooses a set, stores the choice and tells the running engine', async () => {
    const ctx = withBootstrap([flashcards(), controlSet([], [], 'reading')]);
    const session = ctx.tracking.createSession({} as HTMLVideoElement, {
      assets: {} as never,
      onSnapshot: () => {},
    }) as FakeSession;
    ctx.controller.trackingSession = session;
    ctx.store.patch({ controlActive: true, gestureLine: 'x', actionLine: 'y' });
    chooseControlSet(ctx, 'reading');
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.controller.activeControlSet?.id).toBe('reading');
    expect(ctx.store.get()).toMatchObject({
      selectedControlSetId: 'reading',
      gestureLine: null,
      actionLine: null,
      statusText: 'Using Set reading',
    });
    expect(ctx.storedSettings.get('selectedControlProfileId')).toBe('reading');
    expect(ctx.log.filter((c) => c.name === 'session.configureEngine').map((c) => c.args[0])).toEqual([
      { enabledGestures: [] },
    ]);
  });

  it('keeps a choice the settings file refused for this session and says it was not saved', async () => {
    const ctx = withBootstrap([flashcards(), controlSet([], [], 'reading')]);
    ctx.fakes.settings.writeSetting = async () =>
      Promise.reject('cannot write /home/u/.config/wrenlow/wrenlow-desktop.json: Permission denied');
    chooseControlSet(ctx, 'reading');
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.controller.activeControlSet?.id).toBe('reading');
    expect(ctx.store.get()).toMatchObject({
      selectedControlSetId: 'reading',
      errorBanner:
        'Wrenlow could not save your Control Set choice: cannot write /home/u/.config/wrenlow/wrenlow-desktop.json: Permission denied',
    });
  });

  it('ignores an unknown id and says "Selected" while off', () => {
    const ctx = withBootstrap([flashcards()]);
    chooseControlSet(ctx, 'missing');
    expect(ctx.store.get().selectedControlSetId).toBeNull();
    chooseControlSet(ctx, 'cards');
    expect(ctx.store.get().statusText).toBe('Selected Set cards');
  });

  it('follows a new bootstrap: the selection falls back to the first set, and an empty list leaves none', () => {
    const ctx = withBootstrap([flashcards()]);
    const undo = installDispatchWatchers(ctx);
    ctx.store.patch({ selectedControlSetId: 'gone' });
    expect(ctx.store.get().selectedControlSetId).toBe('cards');
    expect(ctx.controller.activeControlSet?.id).toBe('cards');
    ctx.store.patch({ bootstrap: { ...ctx.store.get().bootstrap!, profiles: [], profile: undefined as never } });
    syncActiveControlSet(ctx);
    expect(ctx.controller.activeControlSet).toBeNull();
    undo();
  });

  it('polls the foreground window every 1500 ms while control is on and drops a late answer', async () => {
    const ctx = withBootstrap([flashcards()]);
    let answers = 0;
    let late!: (info: null) => void;
    ctx.fakes.bridge.getActiveWindowInfo = async () => {
      answers += 1;
      if (answers === 3) return new Promise((resolve) => (late = resolve));
      return { appName: `App ${answers}`, title: 't', processPath: '/p', x: 0, y: 0, width: 1, height: 1 };
    };
    const undo = installDispatchWatchers(ctx);
    ctx.store.patch({ controlActive: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get().activeWindow?.appName).toBe('App 1');
    await vi.advanceTimersByTimeAsync(1500);
    expect(ctx.store.get().activeWindow?.appName).toBe('App 2');
    await vi.advanceTimersByTimeAsync(1500);
    ctx.store.patch({ controlActive: false, activeWindow: null });
    late(null);
    await vi.advanceTimersByTimeAsync(3000);
    expect(answers).toBe(3);
    expect(ctx.store.get().activeWindow).toBeNull();
    undo();
  });
});
