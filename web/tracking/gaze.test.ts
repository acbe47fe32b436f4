import { describe, expect, it } from 'vitest';
import { estimateGaze, irisOffset } from './gaze';
import { FACE_LANDMARKS } from './faceLandmarks';
import { blendshapes, buildFace } from './testing/face';

describe('irisOffset', () => {
  const outer = { x: 0.4, y: 0.4 };
  const inner = { x: 0.46, y: 0.4 };

  it.each([
    ['iris at the eye centre', { x: 0.43, y: 0.4 }, 0, 0],
    ['iris half an eye width towards larger x (clamped)', { x: 0.46, y: 0.4 }, -0.45, 0],
    ['iris a tenth towards smaller x', { x: 0.424, y: 0.4 }, 0.1, 0],
    ['iris lower in the image', { x: 0.43, y: 0.406 }, 0, 0.1],
    ['iris far above (clamped)', { x: 0.43, y: 0.3 }, 0, -0.35],
  ])('%s', (_name, iris, x, y) => {
    const offset = irisOffset(iris, outer, inner);
    expect(offset.x).toBeCloseTo(x, 6);
    expect(offset.y).toBeCloseTo(y, 6);
  });

  it('measures both eyes in one image-fixed frame, whichever corner lies left', () => {
    const iris = { x: 0.424, y: 0.406 };
    expect(irisOffset(iris, inner, outer)).toEqual(irisOffset(iris, outer, inner));
  });

  it.each([
    [0.018, 0],
    [0.0405, 0.5],
    [0.063, 1],
    [0.1, 1],
  ])('an eye %f wide has quality %f', (width, quality) => {
    const offset = irisOffset({ x: 0.4 + width / 2, y: 0.4 }, { x: 0.4, y: 0.4 }, { x: 0.4 + width, y: 0.4 });
    expect(offset.quality).toBeCloseTo(quality, 6);
  });

  it('gives nothing for coinciding corners', () => {
    expect(irisOffset({ x: 0.5, y: 0.5 }, outer, outer)).toEqual({ x: 0, y: 0, quality: 0 });
  });
});

describe('estimateGaze', () => {
  it.each([
    {
      name: 'both eyes at x -0.1, y 0.05, no blendshapes',
      face: { eyes: { irisX: -0.1, irisY: 0.05 } },
      shapes: null,
      expected: { x: -0.078, y: 0.026, quality: 0.62 },
    },
    {
      name: 'the same eyes with eyeLookOutLeft and eyeLookInRight at 0.5',
      face: { eyes: { irisX: -0.1, irisY: 0.05 } },
      shapes: blendshapes({ eyeLookOutLeft: 0.5, eyeLookInRight: 0.5 }),
      expected: { x: -0.0956, y: 0.026, quality: 0.905 },
    },
    {
      name: 'eyes disagreeing (x -0.2 and 0), no blendshapes',
      face: { rightEye: { irisX: -0.2 }, leftEye: { irisX: 0 } },
      shapes: null,
      expected: { x: -0.0735, y: 0, quality: 0.445625 },
    },
    {
      name: 'looking down by the blendshapes alone, irises centred',
      face: {},
      shapes: blendshapes({ eyeLookDownLeft: 0.5, eyeLookDownRight: 0.5 }),
      // blend y 0.08 carries 1 - 0.52 of gaze y; blend quality 0.75
      expected: { x: 0, y: 0.0384, quality: 0.905 },
    },
  ])('$name', ({ face, shapes, expected }) => {
    const gaze = estimateGaze(buildFace(face), shapes);
    expect(gaze.x).toBeCloseTo(expected.x, 6);
    expect(gaze.y).toBeCloseTo(expected.y, 6);
    expect(gaze.quality).toBeCloseTo(expected.quality, 6);
  });

  it('leaves an eye with a missing point out: agreement 0.45 on the remaining eye', () => {
    const points: (ReturnType<typeof buildFace>[number] | null)[] = buildFace({ eyes: { irisX: -0.1 } });
    points[FACE_LANDMARKS.leftIrisCenter] = null;
    const gaze = estimateGaze(points, null);
    const irisQuality = 1 * 0.5 * (0.55 + 0.45 * 0.45);
    expect(gaze.quality).toBeCloseTo(irisQuality * 0.62, 6);
    expect(gaze.x).toBeCloseTo(-0.1 * (0.62 + irisQuality * 0.16), 6);
  });

  it('rests on the blendshapes alone without landmarks, and on nothing without either', () => {
    const fromShapes = estimateGaze(null, blendshapes({ eyeLookInLeft: 1, eyeLookOutRight: 1 }));
    expect(fromShapes.x).toBeCloseTo(0.16 * (1 - 0.62), 6);
    expect(estimateGaze(undefined, [])).toEqual({ x: 0, y: 0, quality: 0 });
  });
});
