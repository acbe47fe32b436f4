/** Camera choice and the calibrations kept on the account. */
import type { CalibrationProfile } from '../calibration/calibrationProfile';
import type { AccountCalibration } from '../service/serviceTypes';
import type { ControllerContext } from './context';

export async function refreshCameras(_ctx: ControllerContext): Promise<void> {}

export function applyCalibration(ctx: ControllerContext, record: CalibrationProfile): void {
  ctx.store.patch({ currentCalibration: record, selectedAccountCalibrationId: record.accountProfileId ?? '' });
  ctx.calibrations.saveCalibration(record);
}

/** Runs when `selectedCameraId` or `cameraList` changes. */
export async function chooseCalibrationForCamera(_ctx: ControllerContext): Promise<void> {}

/** Uploads a complete record; answers the record now in use. */
export async function syncCalibration(_ctx: ControllerContext, record: CalibrationProfile): Promise<CalibrationProfile> {
  return record;
}

export function applySavedCalibration(_ctx: ControllerContext, _saved: AccountCalibration): void {}

export async function renameSavedCalibration(_ctx: ControllerContext, _saved: AccountCalibration): Promise<void> {}

export async function deleteSavedCalibration(_ctx: ControllerContext, _saved: AccountCalibration): Promise<void> {}

export function calibrationDateText(_iso: string | null | undefined): string {
  return 'Not calibrated';
}
