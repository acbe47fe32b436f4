import { beforeEach, describe, expect, it } from 'vitest';

import { runTrackingSelfCheck, SELF_CHECK_FAILED_TEXT } from './selfCheck';
import { createFakeContext, type FakeContext } from '../testing/fakeContext';

let ctx: FakeContext;
beforeEach(() => {
  ctx = createFakeContext();
});

describe('runTrackingSelfCheck', () => {
  it.each([
    ['an engine that loads', async () => {}, { trackingCheck: 'READY', errorBanner: null }],
    [
      'a load failure with a message',
      async () => Promise.reject(new Error('Wrenlow vision assets are missing from this installation.')),
      { trackingCheck: 'ERROR', errorBanner: 'Wrenlow vision assets are missing from this installation.' },
    ],
    [
      'a failure without a message',
      async () => Promise.reject('wasm aborted'),
      { trackingCheck: 'ERROR', errorBanner: SELF_CHECK_FAILED_TEXT },
    ],
    [
      'an error with an empty message',
      async () => Promise.reject(new Error('')),
      { trackingCheck: 'ERROR', errorBanner: SELF_CHECK_FAILED_TEXT },
    ],
  ])('after %s, closes its session', async (_case, initialize, expected) => {
    ctx.store.patch({ errorBanner: 'earlier', trackingCheck: 'ERROR' });
    ctx.fakes.initializeSession = initialize;
    await runTrackingSelfCheck(ctx);
    expect(ctx.store.get()).toMatchObject(expected);
    expect(ctx.sessions).toHaveLength(1);
    expect(ctx.sessions[0].closed).toBe(true);
    expect(ctx.sessions[0].started).toBe(false);
  });

  it('loads at 10 and 5 frames per second with no gestures and the installed assets, on the tracking video', async () => {
    await runTrackingSelfCheck(ctx);
    const [session] = ctx.sessions;
    expect(session.video).toBe(ctx.controller.trackingVideo);
    expect(session.options).toMatchObject({ targetFps: 10, handFps: 5, engine: { enabledGestures: [] } });
    expect(session.options.assets.manifestUrl).toBeTruthy();
  });

  it('shows CHECKING and a clear banner while it loads', async () => {
    let finish: () => void = () => {};
    ctx.fakes.initializeSession = () => new Promise<void>((resolve) => (finish = resolve));
    ctx.store.patch({ errorBanner: 'earlier', trackingCheck: 'READY' });
    const check = runTrackingSelfCheck(ctx);
    expect(ctx.store.get()).toMatchObject({ trackingCheck: 'CHECKING', errorBanner: null });
    finish();
    await check;
  });

  it('does nothing without the tracking video', async () => {
    ctx = createFakeContext({ withTrackingVideo: false });
    await runTrackingSelfCheck(ctx);
    expect(ctx.sessions).toHaveLength(0);
    expect(ctx.store.get().trackingCheck).toBe('CHECKING');
  });

  it('lets only the latest of two overlapping checks report', async () => {
    const finishes: Array<(error?: Error) => void> = [];
    ctx.fakes.initializeSession = () =>
      new Promise<void>((resolve, reject) => finishes.push((error) => (error ? reject(error) : resolve())));
    const first = runTrackingSelfCheck(ctx);
    const second = runTrackingSelfCheck(ctx);
    finishes[1]();
    await second;
    finishes[0](new Error('stale failure'));
    await first;
    expect(ctx.store.get()).toMatchObject({ trackingCheck: 'READY', errorBanner: null });
    expect(ctx.sessions.every((session) => session.closed)).toBe(true);
  });
});
