/** Values the window derives from its state on every redraw. */
import { isCalibrationComplete } from '../../calibration/calibrationProfile';
import type { ControlSet } from '../../controls/controlSet';
import { controlSetsOf } from '../../controls/records';
import type { BootstrapData } from '../../service/serviceTypes';
import type { ControllerState } from './state';

/**
 * The bootstrap's `profiles` when that list holds a set, else its single default `profile`;
 * entries that are not records are skipped.
 */
export function controlSetList(bootstrap: BootstrapData | null | undefined): ControlSet[] {
  return controlSetsOf(bootstrap);
}

/** The chosen set of the list, else its first set, else none. */
export function displayedControlSet(
  state: Pick<ControllerState, 'bootstrap' | 'selectedControlSetId'>,
): ControlSet | null {
  const list = controlSetList(state.bootstrap);
  return list.find((set) => set.id === state.selectedControlSetId) ?? list[0] ?? null;
}

/** The account calibrations; entries that are not calibrations (null, a text, no id) are left out. */
export { accountCalibrations } from './accountCalibrations';

export function calibrationComplete(state: Pick<ControllerState, 'currentCalibration'>): boolean {
  return isCalibrationComplete(state.currentCalibration);
}

/** The main content shows while the account is connected and its data is loaded. */
export function showsMainContent(state: Pick<ControllerState, 'connected' | 'bootstrap'>): boolean {
  return state.connected === true && state.bootstrap !== null;
}
