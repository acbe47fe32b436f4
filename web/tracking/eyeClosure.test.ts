import { describe, expect, it } from 'vitest';
import { eyeOpenness, measureEyeClosure } from './eyeClosure';
import { FACE_LANDMARKS } from './faceLandmarks';
import { blendshapes, buildFace } from './testing/face';

const L = FACE_LANDMARKS;

describe('measureEyeClosure', () => {
  it.each([
    {
      name: 'open eyes, no blink',
      face: { eyes: { openness: 0.3 } },
      blink: { left: 0, right: 0 },
      expected: { both: 0, left: 0, right: 0, leftOnly: 0, rightOnly: 0 },
    },
    {
      name: 'half-closed lids agreeing with a weak blink',
      face: { eyes: { openness: 0.16 } },
      blink: { left: 0.3, right: 0.3 },
      expected: { both: 0.506, left: 0.506, right: 0.506, leftOnly: 0.3268, rightOnly: 0.3268 },
    },
    {
      name: 'left eye closed, right open',
      face: { leftEye: { openness: 0.1 }, rightEye: { openness: 0.25 } },
      blink: { left: 0.9, right: 0.05 },
      expected: { both: 0.2236, left: 1, right: 0.05, leftOnly: 0.9687, rightOnly: 0 },
    },
    {
      name: 'both eyes fully closed',
      face: { eyes: { openness: 0.05 } },
      blink: { left: 1, right: 1 },
      expected: { both: 1, left: 1, right: 1, leftOnly: 0, rightOnly: 0 },
    },
    {
      name: 'lid shape alone reaches at most 0.94',
      face: { eyes: { openness: 0.05 } },
      blink: { left: 0, right: 0 },
      expected: { both: 0.94, left: 0.94, right: 0.94, leftOnly: expect.any(Number), rightOnly: expect.any(Number) },
    },
  ])('$name', ({ face, blink, expected }) => {
    const closure = measureEyeClosure(
      buildFace(face),
      blendshapes({ eyeBlinkLeft: blink.left, eyeBlinkRight: blink.right }),
    );
    for (const [field, value] of Object.entries(expected)) {
      if (typeof value === 'number') expect(closure[field as keyof typeof closure], field).toBeCloseTo(value, 3);
    }
  });

  it('pairs eyeBlinkLeft with the mesh left-eye points and eyeBlinkRight with the right-eye points', () => {
    const closure = measureEyeClosure(buildFace({ leftEye: { openness: 0.1 } }), blendshapes({ eyeBlinkRight: 0.5 }));
    expect(closure.left).toBeCloseTo(0.94, 6);
    expect(closure.right).toBeCloseTo(0.5, 6);
  });

  it('rests on the blink score alone when a lid point is missing', () => {
    const points: (ReturnType<typeof buildFace>[number] | null)[] = buildFace({ eyes: { openness: 0.05 } });
    points[L.leftEyeUpper] = null;
    const closure = measureEyeClosure(points, blendshapes({ eyeBlinkLeft: 0.4 }));
    expect(closure.left).toBeCloseTo(0.4, 6);
    expect(closure.right).toBeCloseTo(0.94, 6);
  });
});

describe('eyeOpenness', () => {
  it('is the lid gap in eye widths, and 1 when a point is missing or the eye has no width', () => {
    const points = buildFace({ eyes: { openness: 0.22 } });
    expect(eyeOpenness(points, L.leftEyeOuter, L.leftEyeInner, L.leftEyeUpper, L.leftEyeLower)).toBeCloseTo(0.22, 9);
    expect(eyeOpenness(points, L.leftEyeOuter, L.leftEyeInner, L.leftEyeUpper, 999)).toBe(1);
    expect(eyeOpenness(points, L.leftEyeOuter, L.leftEyeOuter, L.leftEyeUpper, L.leftEyeLower)).toBe(1);
  });
});
