/**
 * Learns the user's resting gaze and head pose (and their frame-to-frame noise) from the first
 * good, still frames, then reports every frame's axes relative to that neutral.
 */
import { clamp } from './math';
import {
  BASELINE_AXES,
  type BaselineAxis,
  type BaselineState,
  type FrameFeatures,
  type RawFrameFeatures,
} from './types';

export { BASELINE_AXES } from './types';

const RAW_AXIS_FIELD = {
  eyeX: 'rawEyeX',
  eyeY: 'rawEyeY',
  headYaw: 'rawHeadYaw',
  headPitch: 'rawHeadPitch',
  headRoll: 'rawHeadRoll',
} as const satisfies Record<BaselineAxis, keyof RawFrameFeatures>;

const NOISE_FIELD = {
  eyeX: 'eyeXNoise',
  eyeY: 'eyeYNoise',
  headYaw: 'headYawNoise',
  headPitch: 'headPitchNoise',
  headRoll: 'headRollNoise',
} as const satisfies Record<BaselineAxis, keyof BaselineState>;

/** Frames accepted before the stillness test applies, so the first mean can form. */
const UNCHECKED_FRAMES = 4;
/**
 * Good face frames in a row that the stillness test refuses before learning may start over. The
 * first frames of a face are often off (the landmarker settles on the face over a few frames);
 * a mean formed from them would refuse every later frame of a still face for ever.
 */
const RESTART_AFTER_REFUSED = 8;
/**
 * Below this many accepted frames the mean is mostly the unchecked first frames and is not
 * trusted: a run of refused frames replaces it, whatever they hold. From here on only a face that
 * has settled at another pose (refused frames that agree among themselves) for longer than the
 * learnt pose was held replaces it; a passing movement never does.
 */
const TRUSTED_SAMPLES = 2 * UNCHECKED_FRAMES;
const MIN_LEARNING_QUALITY = 0.28;
const CLOSED_EYE_FOR_LEARNING = 0.55;
const MIN_DRIFT_QUALITY = 0.45;
const MAX_EYE_CLOSURE_FOR_DRIFT = 0.32;
const DRIFT_MOVEMENT_SHARE = 0.72;
const MAX_DRIFT_RATE = 0.01;

function zeroAxes(): Record<BaselineAxis, number> {
  return { eyeX: 0, eyeY: 0, headYaw: 0, headPitch: 0, headRoll: 0 };
}

export class NeutralBaseline {
  private baseline: BaselineState = NeutralBaseline.blank();
  private m2 = zeroAxes();
  private qualitySum = 0;
  /** The refused frames since the last accepted one that agree with each other, and their mean. */
  private refusedInRow = 0;
  private refusedMean = zeroAxes();

  constructor(
    readonly targetSamples: number,
    readonly maxMovement: number,
  ) {}

  static blank(): BaselineState {
    return {
      eyeX: 0,
      eyeY: 0,
      headYaw: 0,
      headPitch: 0,
      headRoll: 0,
      eyeXNoise: 0,
      eyeYNoise: 0,
      headYawNoise: 0,
      headPitchNoise: 0,
      headRollNoise: 0,
      trackingQuality: 0,
      samples: 0,
      ready: false,
    };
  }

  blank(): BaselineState {
    return NeutralBaseline.blank();
  }

  reset(): void {
    this.baseline = NeutralBaseline.blank();
    this.m2 = zeroAxes();
    this.qualitySum = 0;
    this.refusedInRow = 0;
    this.refusedMean = zeroAxes();
  }

  /** A copy: callers never hold the live record. */
  get(): BaselineState {
    return { ...this.baseline };
  }

  rawAxis(features: RawFrameFeatures, axis: BaselineAxis): number {
    return features[RAW_AXIS_FIELD[axis]];
  }

  /** Offers one filtered frame for learning; learning stops once the baseline is ready. */
  update(features: RawFrameFeatures): BaselineState {
    const state = this.baseline;
    if (state.ready) return this.get();
    if (!features.facePresent) return this.get();
    if (features.leftEyeClosure > CLOSED_EYE_FOR_LEARNING && features.rightEyeClosure > CLOSED_EYE_FOR_LEARNING) {
      return this.get();
    }
    if (features.trackingQuality < MIN_LEARNING_QUALITY) return this.get();
    if (state.samples >= UNCHECKED_FRAMES && this.maxDeviation(features, state) > this.maxMovement) {
      if (!this.refusedRunRestarts(features)) return this.get();
      // The face has stayed away from the mean too long: learn afresh from this frame.
      this.reset();
      return this.update(features);
    }
    this.refusedInRow = 0;

    // Welford's running mean and sum of squared deviations.
    const previousCount = state.samples;
    const count = previousCount + 1;
    for (const axis of BASELINE_AXES) {
      const raw = this.rawAxis(features, axis);
      const delta = raw - state[axis];
      state[axis] += delta / count;
      this.m2[axis] += delta * (raw - state[axis]);
      state[NOISE_FIELD[axis]] = previousCount > 0 ? Math.sqrt(Math.max(0, this.m2[axis] / previousCount)) : 0;
    }
    this.qualitySum += features.trackingQuality;
    state.samples = count;
    state.trackingQuality = this.qualitySum / count;
    state.ready = count >= this.targetSamples;
    return this.get();
  }

  /** Lets a ready neutral drift slowly towards a good, still frame. */
  adaptNeutral(features: RawFrameFeatures, rate = 0.002): void {
    const state = this.baseline;
    if (!state.ready || !features.facePresent) return;
    if (features.trackingQuality < MIN_DRIFT_QUALITY) return;
    if (features.leftEyeClosure > MAX_EYE_CLOSURE_FOR_DRIFT || features.rightEyeClosure > MAX_EYE_CLOSURE_FOR_DRIFT) {
      return;
    }
    const k = clamp(rate, 0, MAX_DRIFT_RATE);
    // A frame away from the neutral on any axis is probably a movement, not a new resting pose.
    if (this.maxDeviation(features) > this.maxMovement * DRIFT_MOVEMENT_SHARE) return;
    for (const axis of BASELINE_AXES) {
      state[axis] += (this.rawAxis(features, axis) - state[axis]) * k;
    }
    state.trackingQuality += (features.trackingQuality - state.trackingQuality) * k;
  }

  /** The frame's centred features; the axes are 0 until the baseline is ready. */
  apply(features: RawFrameFeatures): FrameFeatures {
    const state = this.baseline;
    const centred = (axis: BaselineAxis): number => (state.ready ? this.rawAxis(features, axis) - state[axis] : 0);
    return {
      facePresent: features.facePresent,
      handPresent: features.handPresent,
      eyeX: centred('eyeX'),
      eyeY: centred('eyeY'),
      headYaw: centred('headYaw'),
      headPitch: centred('headPitch'),
      headRoll: centred('headRoll'),
      handPointX: features.handPointX,
      eyeClosure: features.eyeClosure,
      leftEyeClosure: features.leftEyeClosure,
      rightEyeClosure: features.rightEyeClosure,
      leftWink: features.leftWink,
      rightWink: features.rightWink,
      mouthOpen: features.mouthOpen,
      smile: features.smile,
      browRaise: features.browRaise,
      puckerLips: features.puckerLips,
      jawLeft: features.jawLeft,
      jawRight: features.jawRight,
      openPalm: features.openPalm,
      closedFist: features.closedFist,
      thumbsUp: features.thumbsUp,
      thumbsDown: features.thumbsDown,
      pinch: features.pinch,
      peaceSign: features.peaceSign,
      fingerCount: features.fingerCount,
      fingerCountConfidence: features.fingerCountConfidence,
      trackingQuality: features.trackingQuality,
    };
  }

  /**
   * Counts a refused frame into the run of refused frames; true when the run now replaces what was
   * learnt. A frame that moved away from the run's mean starts the run over from itself.
   */
  private refusedRunRestarts(features: RawFrameFeatures): boolean {
    const trusted = this.baseline.samples >= TRUSTED_SAMPLES;
    if (trusted && this.refusedInRow > 0 && this.maxDeviation(features, this.refusedMean) > this.maxMovement) {
      this.refusedInRow = 0;
    }
    this.refusedInRow += 1;
    for (const axis of BASELINE_AXES) {
      this.refusedMean[axis] += (this.rawAxis(features, axis) - this.refusedMean[axis]) / this.refusedInRow;
    }
    const needed = trusted ? Math.max(RESTART_AFTER_REFUSED, this.baseline.samples + 1) : RESTART_AFTER_REFUSED;
    return this.refusedInRow >= needed;
  }

  private maxDeviation(features: RawFrameFeatures, from: Record<BaselineAxis, number> = this.baseline): number {
    let largest = 0;
    for (const axis of BASELINE_AXES) {
      largest = Math.max(largest, Math.abs(this.rawAxis(features, axis) - from[axis]));
    }
    return largest;
  }
}
