/**
 * Between steps the user comes back to the neutral centre. The hint names the largest deviation,
 * each axis measured against its own tolerance.
 */
import type { FrameFeatures } from '../tracking/types';

export interface CentringResult {
  valid: boolean;
  reason?: string;
}

interface CentringAxis {
  axis: 'headYaw' | 'headPitch' | 'headRoll' | 'eyeX' | 'eyeY';
  tolerance: number;
  /** Hint when the axis reads positive. */
  positiveHint: string;
  negativeHint: string;
}

// In this order: on equal scores the earlier axis is named.
const CENTRING_AXES: readonly CentringAxis[] = [
  {
    axis: 'headYaw',
    tolerance: 0.06,
    positiveHint: 'Turn your head a little left.',
    negativeHint: 'Turn your head a little right.',
  },
  {
    axis: 'headPitch',
    tolerance: 0.06,
    positiveHint: 'Raise your head a little.',
    negativeHint: 'Lower your head a little.',
  },
  {
    axis: 'headRoll',
    tolerance: 0.065,
    positiveHint: 'Tilt your head a little left until it is upright.',
    negativeHint: 'Tilt your head a little right until it is upright.',
  },
  {
    axis: 'eyeX',
    tolerance: 0.045,
    positiveHint: 'Look a little left with your eyes.',
    negativeHint: 'Look a little right with your eyes.',
  },
  {
    axis: 'eyeY',
    tolerance: 0.045,
    positiveHint: 'Look a little up with your eyes.',
    negativeHint: 'Look a little down with your eyes.',
  },
];

/** Below this score the user is close: the hint is softened. */
const ALMOST_CENTRED_SCORE = 1.45;

/** What to correct to be back at the centre; undefined when every axis is within its tolerance. */
export function centringHint(features: Readonly<FrameFeatures>): string | undefined {
  let best: { score: number; hint: string } | undefined;
  for (const { axis, tolerance, positiveHint, negativeHint } of CENTRING_AXES) {
    const value = features[axis];
    const score = Math.abs(value) / tolerance;
    if (score > 1 && (best === undefined || score > best.score)) {
      best = { score, hint: value > 0 ? positiveHint : negativeHint };
    }
  }
  if (best === undefined) return undefined;
  if (best.score < ALMOST_CENTRED_SCORE) {
    return `Almost centred — ${best.hint.charAt(0).toLowerCase()}${best.hint.slice(1)}`;
  }
  return best.hint;
}

export function checkCentred(features: Readonly<FrameFeatures>): CentringResult {
  if (!features.facePresent) {
    return { valid: false, reason: 'Face lost — move back into clear view of the camera.' };
  }
  if (features.leftEyeClosure > 0.55 && features.rightEyeClosure > 0.55) {
    return { valid: false, reason: 'Open both eyes and look at the centre.' };
  }
  if (features.trackingQuality < 0.34) {
    return { valid: false, reason: 'Tracking is weak — face the camera and improve the lighting if you can.' };
  }
  const hint = centringHint(features);
  return hint === undefined ? { valid: true } : { valid: false, reason: hint };
}
