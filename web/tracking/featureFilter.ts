/**
 * Steadies the per-frame features: a median of the last three values then exponential smoothing
 * for the five head and eye axes, and per-field exponential smoothing (faster rise than fall for
 * the eye closures) for the scores.
 */
import type { RawFrameFeatures } from './types';

type AxisField = 'rawEyeX' | 'rawEyeY' | 'rawHeadYaw' | 'rawHeadPitch' | 'rawHeadRoll';
type ScoreField = Exclude<keyof RawFrameFeatures, AxisField | 'facePresent' | 'handPresent' | 'fingerCount'>;

const MEDIAN_WINDOW = 3;
/** Up to this many faceless frames in a row keep the smoothing state; the next one clears it. */
const MAX_MISSING_FACE_FRAMES = 8;

/** Weight of the new value for each axis, applied to the median of its window. */
const AXIS_SMOOTHING: Readonly<Record<AxisField, number>> = {
  rawEyeX: 0.7,
  rawEyeY: 0.7,
  rawHeadYaw: 0.42,
  rawHeadPitch: 0.42,
  rawHeadRoll: 0.34,
};

type Smoothing = { readonly k: number } | { readonly rise: number; readonly fall: number };

const SCORE_SMOOTHING: Readonly<Record<ScoreField, Smoothing>> = {
  handPointX: { k: 0.5 },
  eyeClosure: { rise: 0.84, fall: 0.42 },
  leftEyeClosure: { rise: 0.84, fall: 0.42 },
  rightEyeClosure: { rise: 0.84, fall: 0.42 },
  leftWink: { rise: 0.78, fall: 0.42 },
  rightWink: { rise: 0.78, fall: 0.42 },
  mouthOpen: { k: 0.48 },
  smile: { k: 0.42 },
  browRaise: { k: 0.42 },
  puckerLips: { k: 0.44 },
  jawLeft: { k: 0.46 },
  jawRight: { k: 0.46 },
  openPalm: { k: 0.48 },
  closedFist: { k: 0.48 },
  thumbsUp: { k: 0.48 },
  thumbsDown: { k: 0.48 },
  peaceSign: { k: 0.48 },
  pinch: { k: 0.54 },
  fingerCountConfidence: { k: 0.5 },
  trackingQuality: { k: 0.35 },
};

const AXIS_FIELDS = Object.keys(AXIS_SMOOTHING) as AxisField[];
const SCORE_FIELDS = Object.keys(SCORE_SMOOTHING) as ScoreField[];

export function emaStep(previous: number | undefined, next: number, k: number): number {
  return previous === undefined ? next : previous + (next - previous) * k;
}

export function attackReleaseStep(previous: number | undefined, next: number, rise: number, fall: number): number {
  if (previous === undefined) return next;
  return previous + (next - previous) * (next >= previous ? rise : fall);
}

/** The element at floor(n / 2) of the sorted window: the middle of three, the larger of two. */
export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export class FeatureFilter {
  private windows: Record<AxisField, number[]> = FeatureFilter.emptyWindows();
  private smooth: RawFrameFeatures | null = null;
  private missingFaceFrames = 0;

  private static emptyWindows(): Record<AxisField, number[]> {
    return { rawEyeX: [], rawEyeY: [], rawHeadYaw: [], rawHeadPitch: [], rawHeadRoll: [] };
  }

  reset(): void {
    this.windows = FeatureFilter.emptyWindows();
    this.smooth = null;
    this.missingFaceFrames = 0;
  }

  update(features: RawFrameFeatures): RawFrameFeatures {
    if (!features.facePresent) {
      // A faceless frame carries no axes worth remembering: pass it through (hand scores
      // included, unsmoothed) and keep the state across short gaps.
      this.missingFaceFrames += 1;
      if (this.missingFaceFrames > MAX_MISSING_FACE_FRAMES) this.reset();
      return { ...features };
    }
    this.missingFaceFrames = 0;

    const previous = this.smooth;
    const output: RawFrameFeatures = { ...features };
    for (const field of AXIS_FIELDS) {
      const window = this.windows[field];
      window.push(features[field]);
      while (window.length > MEDIAN_WINDOW) window.shift();
      output[field] = emaStep(previous?.[field], median(window), AXIS_SMOOTHING[field]);
    }
    for (const field of SCORE_FIELDS) {
      const smoothing = SCORE_SMOOTHING[field];
      output[field] =
        'k' in smoothing
          ? emaStep(previous?.[field], features[field], smoothing.k)
          : attackReleaseStep(previous?.[field], features[field], smoothing.rise, smoothing.fall);
    }
    this.smooth = output;
    return { ...output };
  }
}
