import { describe, expect, it } from 'vitest';

import type { HostEvent } from '../../shell/bridge';
import { answerPrepareExit, installShortcutsAndEvents } from './hostEvents';
import { HOST_EVENTS, MAPPER_SHORTCUT, START_STOP_SHORTCUT } from './shortcutsAndEvents';
import { callNames, createFakeContext } from '../testing/fakeContext';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('answerPrepareExit', () => {
  it('frees the camera, clears the flag and quits, once', async () => {
    const ctx = createFakeContext();
    const stream = { id: 's' } as unknown as MediaStream;
    ctx.controller.cameraStream = stream;
    ctx.controller.controlActive = true;
    await answerPrepareExit(ctx);
    await answerPrepareExit(ctx);
    expect(callNames(ctx, 'bridge', 'camera')).toEqual([
      'camera.stopStream',
      'bridge.setTrackingActive',
      'bridge.quitApp',
    ]);
    expect(ctx.log.find((c) => c.name === 'bridge.setTrackingActive')?.args).toEqual([false]);
    expect(ctx.controller).toMatchObject({ exitAnswered: true, controlActive: false, cameraStream: null });
  });

  it('goes on to quit whatever fails before', async () => {
    const ctx = createFakeContext();
    ctx.fakes.camera.stopStream = () => {
      throw new Error('track gone');
    };
    ctx.controller.cameraStream = {} as MediaStream;
    ctx.fakes.bridge.setTrackingActive = async () => {
      throw 'Wrenlow controller state is unavailable.';
    };
    ctx.fakes.bridge.quitApp = async () => {
      throw 'quit refused';
    };
    await expect(answerPrepareExit(ctx)).resolves.toBeUndefined();
    expect(callNames(ctx, 'bridge')).toEqual(['bridge.setTrackingActive', 'bridge.quitApp']);
  });
});

describe('installShortcutsAndEvents on the controller context', () => {
  function installedContext() {
    const ctx = createFakeContext();
    const listeners = new Map<string, Array<(event: HostEvent<unknown>) => void>>();
    const shortcuts = new Map<string, (e: { shortcut: string; id: number; state: 'Pressed' | 'Released' }) => void>();
    ctx.fakes.events.listen = async (event, handler) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () =>
        listeners.set(
          event,
          (listeners.get(event) ?? []).filter((h) => h !== handler),
        );
    };
    ctx.fakes.shortcuts.register = async (accelerator, handler) => {
      shortcuts.set(accelerator, handler);
    };
    ctx.fakes.shortcuts.unregister = async (accelerator) => {
      shortcuts.delete(accelerator);
    };
    const emit = (event: string) => (listeners.get(event) ?? []).forEach((h) => h({ event, payload: null }));
    return { ctx, listeners, shortcuts, emit, undo: installShortcutsAndEvents(ctx) };
  }

  it('listens to the six events and the exit event, and takes both shortcuts', async () => {
    const { ctx, listeners, shortcuts } = installedContext();
    await settle();
    expect([...shortcuts.keys()]).toEqual([START_STOP_SHORTCUT, MAPPER_SHORTCUT]);
    expect([...listeners.keys()].sort()).toEqual(Object.values(HOST_EVENTS).sort());
    expect(callNames(ctx, 'shortcuts')).toEqual(['shortcuts.register', 'shortcuts.register']);
  });

  it('answers the exit event and the toggle event with the real handlers', async () => {
    const { ctx, emit } = installedContext();
    await settle();
    ctx.controller.controlActive = true;
    emit(HOST_EVENTS.toggle); // pauses: the stop releases the camera
    await settle();
    expect(ctx.store.get().statusText).toBe('Wrenlow paused — camera off');
    emit(HOST_EVENTS.prepareExit);
    emit(HOST_EVENTS.prepareExit);
    await settle();
    expect(callNames(ctx, 'bridge.quitApp')).toEqual(['bridge.quitApp']);
  });

  it('undoes everything', async () => {
    const { ctx, listeners, shortcuts, undo, emit } = installedContext();
    await settle();
    undo();
    await settle();
    expect(shortcuts.size).toBe(0);
    expect([...listeners.values()].flat()).toEqual([]);
    emit(HOST_EVENTS.prepareExit);
    await settle();
    expect(callNames(ctx, 'bridge.quitApp')).toEqual([]);
  });
});
