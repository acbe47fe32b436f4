import { describe, expect, it } from 'vitest';

import type { Monitor } from '../../shell/window';
import { applyWindowMode, compactPosition, type ModeWindow } from './windowMode';
import { RecordingWindow } from '../testing/recordingWindow';

function monitor(x: number, y: number, width: number, height: number, scaleFactor: number): Monitor {
  return { name: 'X-1', position: { x, y }, size: { width, height }, scaleFactor };
}

describe('compactPosition', () => {
  it.each([
    ['1920 x 1080 at scale 1.5 from the origin', monitor(0, 0, 1920, 1080, 1.5), { x: 900, y: 28 }],
    ['800 logical wide at logical x 1280', monitor(1280, 0, 800, 600, 1), { x: 1700, y: 28 }],
    ['the same monitor in physical pixels at scale 2', monitor(2560, 0, 1600, 1200, 2), { x: 1700, y: 28 }],
    ['300 logical wide: left + 16', monitor(100, 50, 300, 600, 1), { x: 116, y: 78 }],
    ['a monitor below another keeps its own top', monitor(0, 1080, 1920, 1080, 1), { x: 1540, y: 1108 }],
    ['scale 0 counts as 1', monitor(0, 0, 1920, 1080, 0), { x: 1540, y: 28 }],
  ])('%s', (_what, m, expected) => {
    expect(compactPosition(m)).toEqual(expected);
  });

  it('has no position without a monitor', () => {
    expect(compactPosition(null)).toBeNull();
  });
});

describe('applyWindowMode', () => {
  const COMPACT_CALLS = [
    'setSize 360x132',
    'setAlwaysOnTop true',
    'currentMonitor',
    'setPosition 900,28',
    'setFocusable false',
  ];
  const FULL_CALLS = ['setFocusable true', 'setAlwaysOnTop false', 'setSize 980x760', 'center'];

  it('makes the compact strip in order, placed on the current monitor', async () => {
    const window = new RecordingWindow(monitor(0, 0, 1920, 1080, 1.5));
    await applyWindowMode(window, true);
    expect(window.calls).toEqual(COMPACT_CALLS);
  });

  it('does not move the strip without a monitor', async () => {
    const window = new RecordingWindow(null);
    await applyWindowMode(window, true);
    expect(window.calls).toEqual(['setSize 360x132', 'setAlwaysOnTop true', 'currentMonitor', 'setFocusable false']);
  });

  it('returns to the full window in order', async () => {
    const window = new RecordingWindow(null);
    await applyWindowMode(window, false);
    expect(window.calls).toEqual(FULL_CALLS);
  });

  it.each([
    ...COMPACT_CALLS.map((call, index) => [true, index, COMPACT_CALLS] as const),
    ...FULL_CALLS.map((call, index) => [false, index, FULL_CALLS] as const),
  ])('compact %s: a failure at step %i ends the sequence with its text', async (compact, index, calls) => {
    const window = new RecordingWindow(monitor(0, 0, 1920, 1080, 1.5));
    window.failAt(calls[index].split(' ')[0] as keyof ModeWindow, 'No window is labelled "main".');
    await expect(applyWindowMode(window, compact)).rejects.toBe('No window is labelled "main".');
    expect(window.calls).toEqual(calls.slice(0, index + 1));
  });
});
