import { describe, expect, it } from 'vitest';

import { attachPreview, setCompactMode, toggleCompact } from './compact';
import { callNames, createFakeContext } from '../testing/fakeContext';

/** The bridge's window sequence as one call; `failing` lists the directions that fail. */
function contextWithWindow(failing: { compact?: string; full?: string } = {}) {
  const ctx = createFakeContext();
  ctx.fakes.bridge.setCompactMode = async (compact) => {
    const failure = compact ? failing.compact : failing.full;
    if (failure !== undefined) throw failure;
  };
  return ctx;
}

const shown = (ctx: ReturnType<typeof createFakeContext>) => ({
  instant: ctx.controller.compact,
  shown: ctx.store.get().compact,
  banner: ctx.store.get().errorBanner,
});

describe('setCompactMode', () => {
  it('sets both copies of the flag and shapes the window', async () => {
    const ctx = contextWithWindow();
    expect(await setCompactMode(ctx, true)).toBe(true);
    expect(shown(ctx)).toEqual({ instant: true, shown: true, banner: null });
    expect(await toggleCompact(ctx)).toBe(true);
    expect(shown(ctx)).toEqual({ instant: false, shown: false, banner: null });
    expect(ctx.log.filter((c) => c.name === 'bridge.setCompactMode').map((c) => c.args)).toEqual([[true], [false]]);
  });

  it('puts the window back into full mode when the strip cannot be made, and says so', async () => {
    const ctx = contextWithWindow({ compact: 'No window is labelled "main".' });
    expect(await setCompactMode(ctx, true)).toBe(false);
    expect(ctx.log.filter((c) => c.name === 'bridge.setCompactMode').map((c) => c.args)).toEqual([[true], [false]]);
    expect(shown(ctx)).toEqual({ instant: false, shown: false, banner: 'No window is labelled "main".' });
  });

  it('stays compact, strip and flag, when the full window cannot be had', async () => {
    const ctx = contextWithWindow({ full: 'set_focusable failed' });
    await setCompactMode(ctx, true);
    expect(await setCompactMode(ctx, false)).toBe(false);
    expect(shown(ctx)).toEqual({ instant: true, shown: true, banner: 'set_focusable failed' });
  });

  it('shows the full view when neither shape can be had', async () => {
    const ctx = contextWithWindow({ compact: 'gone', full: 'gone' });
    await setCompactMode(ctx, true);
    expect(shown(ctx)).toEqual({ instant: false, shown: false, banner: 'gone' });
  });

  it('runs one change after the other, never interleaved', async () => {
    const ctx = createFakeContext();
    const steps: string[] = [];
    ctx.fakes.bridge.setCompactMode = async (compact) => {
      steps.push(`begin ${compact}`);
      await new Promise((resolve) => setTimeout(resolve, compact ? 20 : 0));
      steps.push(`end ${compact}`);
    };
    const into = setCompactMode(ctx, true);
    const out = setCompactMode(ctx, false);
    await Promise.all([into, out]);
    expect(steps).toEqual(['begin true', 'end true', 'begin false', 'end false']);
    expect(shown(ctx)).toMatchObject({ instant: false, shown: false });
  });
});

describe('attachPreview', () => {
  function previewContext() {
    const ctx = createFakeContext();
    const plays: string[] = [];
    const video = {
      srcObject: null as unknown,
      muted: false,
      playsInline: false,
      play: () => {
        plays.push('play');
        return Promise.reject(new Error('NotAllowedError'));
      },
    };
    const stream = { id: 'camera' } as unknown as MediaStream;
    ctx.controller.previewVideo = video as unknown as HTMLVideoElement;
    ctx.controller.cameraStream = stream;
    return { ctx, video, stream, plays };
  }

  it('gives the full view the live stream again and plays it (a refused play is ignored)', () => {
    const { ctx, video, stream, plays } = previewContext();
    ctx.store.patch({ cameraOn: true, compact: false });
    attachPreview(ctx);
    expect(video).toMatchObject({ srcObject: stream, muted: true, playsInline: true });
    expect(plays).toEqual(['play']);
  });

  it.each([
    ['in compact mode', { cameraOn: true, compact: true }],
    ['with the camera off', { cameraOn: false, compact: false }],
  ])('does nothing %s', (_what, fields) => {
    const { ctx, video, plays } = previewContext();
    ctx.store.patch(fields);
    attachPreview(ctx);
    expect(video.srcObject).toBeNull();
    expect(plays).toEqual([]);
  });

  it('does nothing without a preview element', () => {
    const { ctx } = previewContext();
    ctx.controller.previewVideo = null;
    ctx.store.patch({ cameraOn: true });
    expect(() => attachPreview(ctx)).not.toThrow();
    expect(callNames(ctx)).toEqual([]);
  });
});
