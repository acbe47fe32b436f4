/** Which gestures the tracking engine watches for the chosen Control Set. */
import {
  isCalibrationComplete,
  listCalibratedGestures,
  type CalibrationProfile,
} from '../calibration/calibrationProfile';
import type { GestureKey } from '../tracking/vocabulary';
import type { ControlSet, GestureBinding } from './controlSet';
import { isRecord, recordsOf } from './records';

/** What the account says of its gestures (the service's bootstrap data has this shape). */
export interface AccountGestures {
  gestures: ReadonlyArray<{ key: GestureKey; globallyEnabled: boolean }>;
}

/**
 * The keys of the enabled bindings that have actions, in binding order, limited to gestures the
 * account has switched on and the calibration has measured. Nothing before the calibration is
 * complete. A gesture bound twice is listed twice, as the engine takes the list as given. Entries
 * that are not records count for nothing: a binding whose actions are all null has no action.
 */
export function gesturesToEnable(
  set: ControlSet | null | undefined,
  bootstrap: AccountGestures | null | undefined,
  calibration: CalibrationProfile | null | undefined,
): GestureKey[] {
  if (!set || !bootstrap || !calibration || !isCalibrationComplete(calibration)) return [];
  const switchedOn = new Set(
    recordsOf<AccountGestures['gestures'][number]>(bootstrap.gestures)
      .filter((gesture) => gesture.globallyEnabled === true)
      .map((gesture) => gesture.key),
  );
  const calibrated = new Set(listCalibratedGestures(calibration));
  return recordsOf<GestureBinding>(set.bindings)
    .filter(
      (binding) =>
        binding.enabled === true &&
        Array.isArray(binding.actions) &&
        binding.actions.some(isRecord) &&
        switchedOn.has(binding.gestureKey) &&
        calibrated.has(binding.gestureKey),
    )
    .map((binding) => binding.gestureKey);
}
