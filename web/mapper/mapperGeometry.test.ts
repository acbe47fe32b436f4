import { describe, expect, it } from 'vitest';

import type { Monitor } from '../shell/window';
import { mapperWindowBounds } from './mapperGeometry';

function monitor(x: number, y: number, width: number, height: number, scaleFactor: number): Monitor {
  return { name: null, position: { x, y }, size: { width, height }, scaleFactor };
}

// Two monitors side by side: a 2400 x 1350 one at scale 1.25, then a 1920 x 1080 one at scale 2.
const SIDE_BY_SIDE = [monitor(0, 0, 2400, 1350, 1.25), monitor(2400, 0, 1920, 1080, 2)];
// Two stacked monitors: 1920 x 1080 at scale 1 above 1920 x 1080 at scale 1.5.
const STACKED = [monitor(0, 0, 1920, 1080, 1), monitor(0, 1080, 1920, 1080, 1.5)];

describe('mapperWindowBounds', () => {
  it.each([
    [
      'a target at scale 1.25',
      { x: 300, y: 150, width: 1200, height: 800 },
      SIDE_BY_SIDE,
      { x: 240, y: 120, width: 960, height: 640 },
    ],
    [
      'a small target at scale 1 is raised to 320 x 240',
      { x: 10, y: 20, width: 200, height: 100 },
      STACKED,
      { x: 10, y: 20, width: 320, height: 240 },
    ],
    // Centre x = 2200 + 400/2 = 2400: on the right edge of the first monitor, so the second one (scale 2).
    [
      'a centre on a right edge belongs to the next monitor',
      { x: 2200, y: 100, width: 400, height: 600 },
      SIDE_BY_SIDE,
      { x: 1100, y: 50, width: 320, height: 300 },
    ],
    [
      'a centre just left of that edge stays on the first',
      { x: 2199, y: 100, width: 400, height: 600 },
      SIDE_BY_SIDE,
      { x: 1759, y: 80, width: 320, height: 480 },
    ],
    // Centre y = 780 + 600/2 = 1080: the bottom edge of the upper monitor, so the lower one (1.5).
    [
      'a centre on a bottom edge belongs to the next monitor',
      { x: 0, y: 780, width: 900, height: 600 },
      STACKED,
      { x: 0, y: 520, width: 600, height: 400 },
    ],
    [
      'no monitor holds the centre: scale 1',
      { x: 5000, y: 5000, width: 801, height: 601 },
      STACKED,
      { x: 5000, y: 5000, width: 801, height: 601 },
    ],
    [
      'no monitor list: scale 1',
      { x: 300, y: 150, width: 1200, height: 800 },
      [],
      { x: 300, y: 150, width: 1200, height: 800 },
    ],
    [
      'scale 0 counts as 1',
      { x: 300, y: 150, width: 1200, height: 800 },
      [monitor(0, 0, 1920, 1080, 0)],
      { x: 300, y: 150, width: 1200, height: 800 },
    ],
    [
      'rounds to whole pixels',
      { x: 301, y: 151, width: 1201, height: 801 },
      [monitor(0, 0, 2400, 1350, 1.25)],
      { x: 241, y: 121, width: 961, height: 641 },
    ],
    [
      'negative positions left of the primary monitor',
      { x: -1600, y: 0, width: 1200, height: 800 },
      [monitor(-1920, 0, 1920, 1080, 2), monitor(0, 0, 1920, 1080, 1)],
      { x: -800, y: 0, width: 600, height: 400 },
    ],
  ])('%s', (_what, target, monitors, expected) => {
    expect(mapperWindowBounds(target, monitors)).toEqual(expected);
  });
});
