/** The quality grade a calibration record gets when it becomes complete. */
import {
  type CalibrationProfile,
  type CalibrationQuality,
  TOTAL_CALIBRATION_GESTURES,
  isCalibrationComplete,
  listCalibratedGestures,
  ownEntry,
} from './calibrationProfile';

/** Gestures without jitter store the marker 99; such values say nothing about the signal. */
const SIGNAL_TO_NOISE_MARKER_FLOOR = 90;
/** Used when no calibrated gesture has a real signal-to-noise figure. */
const SIGNAL_TO_NOISE_WITHOUT_AXES = 8;
const NEUTRAL_QUALITY_WITHOUT_PROFILE = 0.75;

export function rateCalibration(record: Readonly<CalibrationProfile>): CalibrationQuality {
  if (!isCalibrationComplete(record)) return 'UNRATED';
  const entries = listCalibratedGestures(record).map((key) => ownEntry(record.calibratedGestures, key));
  const confidenceSum = entries.reduce((sum, entry) => sum + (entry?.confidence ?? 0), 0);
  const meanConfidence = confidenceSum / Math.max(1, entries.length);

  const ratios = entries
    .map((entry) => entry?.signalToNoise)
    .filter(
      (ratio): ratio is number =>
        typeof ratio === 'number' && Number.isFinite(ratio) && ratio < SIGNAL_TO_NOISE_MARKER_FLOOR,
    );
  const meanRatio =
    ratios.length === 0 ? SIGNAL_TO_NOISE_WITHOUT_AXES : ratios.reduce((sum, ratio) => sum + ratio, 0) / ratios.length;

  const recorded: unknown = record.neutralProfile?.trackingQuality;
  const neutralQuality =
    typeof recorded === 'number' && Number.isFinite(recorded) ? recorded : NEUTRAL_QUALITY_WITHOUT_PROFILE;
  const share = entries.length / TOTAL_CALIBRATION_GESTURES;

  const score = 0.42 * meanConfidence + 0.28 * Math.min(1, meanRatio / 7) + 0.18 * neutralQuality + 0.12 * share;
  if (score >= 0.82) return 'EXCELLENT';
  if (score >= 0.66) return 'GOOD';
  return 'FAIR';
}
