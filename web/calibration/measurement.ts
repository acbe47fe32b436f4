/**
 * Turns the valid samples of one step into a measurement, refusing sets that are too small,
 * unsteady, inconsistent in direction or too close to the neutral jitter.
 */
import { clamp } from '../tracking/math';
import type { BaselineState } from '../tracking/types';
import type { GestureKey } from '../tracking/vocabulary';
import { SAMPLES_PER_STEP } from './calibrationSteps';
import { axisNoiseField } from './gestureAxes';

export interface StepSample {
  value: number;
  confidence: number;
  signedValue?: number;
}

export interface StepMeasurement {
  /** The 75th percentile of the sample sizes. */
  value: number;
  /** Mean confidence of the samples. */
  confidence: number;
  /** Median over the neutral noise; 99 when there is no noise and the median is positive. */
  signalToNoise: number;
  /** Upper-middle of the signed axis values; absent when no sample has one. */
  signedValue?: number;
}

const MIN_SAMPLES = Math.min(5, SAMPLES_PER_STEP);
/** Share of the signed values that must lie on one side of zero. */
const DIRECTION_AGREEMENT = 0.8;
const MIN_MEAN_CONFIDENCE = 0.46;
const MIN_SIGNAL_TO_NOISE = 2.7;
const NO_NOISE_SIGNAL_TO_NOISE = 99;

/** The element at floor((n - 1) q) of an ascending list. */
export function quantile(sorted: readonly number[], q: number): number {
  const index = clamp(Math.floor((sorted.length - 1) * q), 0, sorted.length - 1);
  return sorted[index];
}

function signedMedian(samples: readonly StepSample[]): { median?: number; consistent: boolean } {
  const signed = samples
    .map((sample) => sample.signedValue)
    .filter((value): value is number => typeof value === 'number' && Number.isFinite(value))
    .sort((a, b) => a - b);
  if (signed.length === 0) return { consistent: true };
  const median = signed[Math.floor(signed.length / 2)];
  if (signed.length < MIN_SAMPLES) return { median, consistent: true };
  const positives = signed.filter((value) => value > 0).length;
  const negatives = signed.filter((value) => value < 0).length;
  return { median, consistent: Math.max(positives, negatives) >= DIRECTION_AGREEMENT * signed.length };
}

export function measureFromSamples(samples: readonly StepSample[], noise = 0): StepMeasurement | undefined {
  if (samples.length < MIN_SAMPLES) return undefined;
  // One damaged sample spoils the whole set.
  if (samples.some((sample) => !Number.isFinite(sample.value) || !Number.isFinite(sample.confidence))) {
    return undefined;
  }
  const values = samples.map((sample) => Math.max(0, sample.value)).sort((a, b) => a - b);
  const median = quantile(values, 0.5);
  const p25 = quantile(values, 0.25);
  const p75 = quantile(values, 0.75);
  const meanConfidence = samples.reduce((sum, sample) => sum + clamp(sample.confidence), 0) / samples.length;

  const direction = signedMedian(samples);
  if (!direction.consistent) return undefined;

  const spread = p75 - p25;
  const allowedSpread = Math.max(0.018, 0.42 * median);
  const signalToNoise = noise > 0 ? median / noise : median > 0 ? NO_NOISE_SIGNAL_TO_NOISE : 0;

  if (median <= 0 || spread > allowedSpread || meanConfidence < MIN_MEAN_CONFIDENCE) return undefined;
  if (noise > 0 && signalToNoise < MIN_SIGNAL_TO_NOISE) return undefined;

  const measurement: StepMeasurement = { value: p75, confidence: meanConfidence, signalToNoise };
  if (direction.median !== undefined) measurement.signedValue = direction.median;
  return measurement;
}

/** The live baseline's jitter of the gesture's axis; 0 for gestures without a neutral axis. */
export function baselineNoiseForGesture(baseline: Readonly<BaselineState>, key: GestureKey): number {
  const field = axisNoiseField(key);
  return field === undefined ? 0 : baseline[field];
}
