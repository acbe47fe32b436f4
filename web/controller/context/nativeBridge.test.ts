import { describe, expect, it } from 'vitest';

import { createNativeBridge, type Invoke } from './nativeBridge';

function recordingInvoke(answer: (cmd: string) => unknown) {
  const calls: Array<[string, unknown]> = [];
  const invoke = (async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const value = answer(cmd);
    if (value instanceof Error) throw value.message;
    return value;
  }) as Invoke;
  return { calls, invoke };
}

describe('NativeBridge', () => {
  it('invokes each command by name with the named arguments and answers what it answers', async () => {
    const { calls, invoke } = recordingInvoke((cmd) =>
      cmd === 'execute_control_actions'
        ? { executed: 1, skipped: 0, errors: [] }
        : cmd === 'desktop_platform'
          ? 'linux'
          : null,
    );
    const bridge = createNativeBridge(invoke);
    const action = { id: 'a', kind: 'SCROLL', order: 0, config: {} };
    expect(await bridge.executeControlActions([action], [])).toEqual({ executed: 1, skipped: 0, errors: [] });
    expect(await bridge.getActiveWindowInfo()).toBeNull();
    await bridge.setTrackingActive(true);
    expect(await bridge.getDesktopPlatform()).toBe('linux');
    await bridge.quitApp();
    expect(calls).toEqual([
      ['execute_control_actions', { actions: [action], regions: [] }],
      ['get_active_window_info', undefined],
      ['set_tracking_active', { active: true }],
      ['desktop_platform', undefined],
      ['quit_app', undefined],
    ]);
  });

  it('rejects with the plain native text, unchanged', async () => {
    const refusal =
      'Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will type/click there.';
    const bridge = createNativeBridge(recordingInvoke(() => new Error(refusal)).invoke);
    await expect(bridge.executeControlActions([], [])).rejects.toBe(refusal);
    await expect(bridge.setTrackingActive(false)).rejects.toBe(refusal);
  });
});
