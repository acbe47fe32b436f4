import { describe, expect, it } from 'vitest';

import {
  HOST_EVENTS,
  installExitAnswer,
  bindShortcutsAndEvents,
  MAPPER_SHORTCUT,
  START_STOP_SHORTCUT,
  type HostEventActions,
} from './shortcutsAndEvents';
import { FakeHostEventShell } from '../testing/fakeHostEventShell';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function recordingActions(state: { control: boolean; compact: boolean }) {
  const calls: string[] = [];
  const actions: HostEventActions = {
    controlActive: () => state.control,
    compact: () => state.compact,
    pauseTracking: () => calls.push('pauseTracking'),
    startAndCompact: () => calls.push('startAndCompact'),
    openMapperForFocusedApp: () => calls.push('openMapperForFocusedApp'),
    setCompactMode: (compact) => calls.push(`setCompactMode ${compact}`),
    loadBootstrap: () => calls.push('loadBootstrap'),
  };
  return { calls, actions };
}

async function installed(state = { control: false, compact: false }) {
  const shell = new FakeHostEventShell();
  const { calls, actions } = recordingActions(state);
  const installation = bindShortcutsAndEvents(shell, actions);
  await installation.ready;
  return { shell, calls, installation, state };
}

describe('shortcuts and host events', () => {
  // What each input does with control off and on (compact mode on for show-settings' sake).
  const MATRIX: Array<[string, (shell: FakeHostEventShell) => void, string[], string[]]> = [
    ['Ctrl+Shift+F', (s) => s.press(START_STOP_SHORTCUT), ['startAndCompact'], ['pauseTracking']],
    ['Ctrl+Shift+F released', (s) => s.press(START_STOP_SHORTCUT, 'Released'), [], []],
    ['Ctrl+Shift+M', (s) => s.press(MAPPER_SHORTCUT), ['openMapperForFocusedApp'], ['openMapperForFocusedApp']],
    ['Ctrl+Shift+M released', (s) => s.press(MAPPER_SHORTCUT, 'Released'), [], []],
    ['toggle', (s) => s.emit(HOST_EVENTS.toggle), ['startAndCompact'], ['pauseTracking']],
    ['start', (s) => s.emit(HOST_EVENTS.start), ['startAndCompact'], []],
    ['stop', (s) => s.emit(HOST_EVENTS.stop), [], ['pauseTracking']],
    ['show-settings', (s) => s.emit(HOST_EVENTS.showSettings), ['setCompactMode false'], ['setCompactMode false']],
    ['compact-request', (s) => s.emit(HOST_EVENTS.compactRequest), [], ['setCompactMode true']],
    ['profiles-updated', (s) => s.emit(HOST_EVENTS.profilesUpdated), ['loadBootstrap'], ['loadBootstrap']],
    ['prepare-exit (answered apart)', (s) => s.emit(HOST_EVENTS.prepareExit), [], []],
  ];

  it.each(MATRIX)('%s, with control off and on', async (_what, input, whenOff, whenOn) => {
    const { shell, calls, state } = await installed({ control: false, compact: true });
    input(shell);
    await settle();
    expect(calls).toEqual(whenOff);
    calls.length = 0;
    state.control = true;
    input(shell);
    await settle();
    expect(calls).toEqual(whenOn);
  });

  it('leaves the full view alone on show-settings', async () => {
    const { shell, calls } = await installed({ control: true, compact: false });
    shell.emit(HOST_EVENTS.showSettings);
    await settle();
    expect(calls).toEqual([]);
  });

  it('toggles once for a press and its release', async () => {
    const { shell, calls, state } = await installed();
    shell.press(START_STOP_SHORTCUT);
    state.control = true; // the start has gone on meanwhile
    shell.press(START_STOP_SHORTCUT, 'Released');
    await settle();
    expect(calls).toEqual(['startAndCompact']);
  });

  it('registers each shortcut on its own: one that is taken costs nothing else', async () => {
    const shell = new FakeHostEventShell();
    shell.refused.add(START_STOP_SHORTCUT);
    const { calls, actions } = recordingActions({ control: false, compact: false });
    await bindShortcutsAndEvents(shell, actions).ready;
    expect(shell.log).toEqual([`register ${START_STOP_SHORTCUT}`, `register ${MAPPER_SHORTCUT}`]);
    shell.press(MAPPER_SHORTCUT);
    shell.emit(HOST_EVENTS.toggle);
    await settle();
    expect(calls).toEqual(['openMapperForFocusedApp', 'startAndCompact']);
  });

  it('does not let a failing action escape', async () => {
    const shell = new FakeHostEventShell();
    const { actions } = recordingActions({ control: false, compact: false });
    actions.startAndCompact = () => Promise.reject(new Error('camera gone'));
    actions.loadBootstrap = () => {
      throw new Error('offline');
    };
    await bindShortcutsAndEvents(shell, actions).ready;
    shell.press(START_STOP_SHORTCUT);
    shell.emit(HOST_EVENTS.profilesUpdated);
    await settle(); // an unhandled rejection would fail the run
  });

  it('teardown gives the shortcuts back and takes listeners off once their listen has settled', async () => {
    const shell = new FakeHostEventShell();
    shell.holdListens = true;
    const { calls, actions } = recordingActions({ control: false, compact: false });
    const installation = bindShortcutsAndEvents(shell, actions);
    await settle();
    installation.teardown();
    installation.teardown();
    await settle();
    expect(shell.log).toEqual([
      `register ${START_STOP_SHORTCUT}`,
      `register ${MAPPER_SHORTCUT}`,
      `unregister ${START_STOP_SHORTCUT}`,
      `unregister ${MAPPER_SHORTCUT}`,
    ]);
    // Still listening with the host until the listens answer, but no longer acting.
    expect(shell.liveListeners()).toBe(6);
    shell.emit(HOST_EVENTS.toggle);
    shell.settleListens();
    await settle();
    expect(shell.liveListeners()).toBe(0);
    expect(calls).toEqual([]);
  });

  it('mount, unmount and mount again leaves exactly one live installation', async () => {
    const shell = new FakeHostEventShell();
    shell.holdListens = true;
    const state = { control: false, compact: false };
    const first = recordingActions(state);
    const second = recordingActions(state);
    const one = bindShortcutsAndEvents(shell, first.actions);
    one.teardown();
    const two = bindShortcutsAndEvents(shell, second.actions);
    await settle();
    shell.settleListens();
    await two.ready;

    expect([...shell.shortcuts.keys()].sort()).toEqual([START_STOP_SHORTCUT, MAPPER_SHORTCUT].sort());
    expect(shell.liveListeners(HOST_EVENTS.toggle)).toBe(1);
    shell.press(START_STOP_SHORTCUT);
    shell.press(MAPPER_SHORTCUT);
    shell.emit(HOST_EVENTS.toggle);
    await settle();
    expect(first.calls).toEqual([]);
    expect(second.calls).toEqual(['startAndCompact', 'openMapperForFocusedApp', 'startAndCompact']);

    two.teardown();
    await settle();
    expect(shell.shortcuts.size).toBe(0);
    expect(shell.liveListeners()).toBe(0);
  });

  it('a registration that lands after its own teardown is given back', async () => {
    const shell = new FakeHostEventShell();
    const { actions } = recordingActions({ control: false, compact: false });
    const a = bindShortcutsAndEvents(shell, actions);
    const b = bindShortcutsAndEvents(shell, actions);
    a.teardown();
    b.teardown();
    await settle();
    expect(shell.shortcuts.size).toBe(0);
  });
});

describe('the exit answer', () => {
  it('listens on its own and stops with its teardown', async () => {
    const shell = new FakeHostEventShell();
    const answers: string[] = [];
    const exit = installExitAnswer(shell, () => answers.push('answer'));
    await exit.ready;
    shell.emit(HOST_EVENTS.prepareExit);
    await settle();
    exit.teardown();
    shell.emit(HOST_EVENTS.prepareExit);
    await settle();
    expect(answers).toEqual(['answer']);
    expect(shell.log).toEqual([]);
  });
});
