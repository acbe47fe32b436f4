import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startControl } from './controlStart';
import { startableContext, usageReports } from '../testing/startableContext';
import { pauseTracking, stopTracking } from './trackingStop';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-05-01T10:00:00Z'));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('stopTracking', () => {
  it.each([
    [300, 1],
    [500, 1],
    [1490, 1],
    [90_600, 91],
  ])('after %d ms of control reports %d active seconds with the accepted dispatches', async (elapsed, seconds) => {
    const { ctx } = startableContext();
    await startControl(ctx);
    ctx.controller.triggerCount = 4;
    vi.setSystemTime(Date.now() + elapsed);
    await pauseTracking(ctx);
    expect(usageReports(ctx).at(-1)).toEqual({ activeSeconds: seconds, gestureTriggers: 4 });
    expect(ctx.controller).toMatchObject({ controlStartedAt: null, triggerCount: 0 });
  });

  it('raises the stop counter before anything else and resets the window', async () => {
    const { ctx } = startableContext();
    await startControl(ctx);
    ctx.store.patch({ gestureLine: 'Head Tilt Left detected', actionLine: '1 · executed ✓', compact: true });
    ctx.controller.compact = true;
    const before = ctx.controller.stopCounter;
    let counterWhenReleased = -1;
    const close = ctx.sessions[0].close.bind(ctx.sessions[0]);
    ctx.sessions[0].close = () => {
      counterWhenReleased = ctx.controller.stopCounter;
      close();
    };
    await stopTracking(ctx);
    expect(counterWhenReleased).toBe(before + 1);
    expect(ctx.store.get()).toMatchObject({
      controlActive: false,
      cameraOn: false,
      gestureLine: null,
      actionLine: null,
      activeWindow: null,
      statusText: 'Camera off',
      compact: false,
      engineFps: 0,
    });
    expect(ctx.log.filter((c) => c.name === 'bridge.setCompactMode').map((c) => c.args[0])).toEqual([false]);
  });

  it('ignores a refused flag at stop', async () => {
    const { ctx } = startableContext();
    await startControl(ctx);
    ctx.fakes.bridge.setTrackingActive = async () => {
      throw 'unavailable';
    };
    await expect(pauseTracking(ctx)).resolves.toBeUndefined();
    expect(ctx.store.get().statusText).toBe('Wrenlow paused — camera off');
  });
});
