/**
 * Which calibration record a camera gets: its local record, an account calibration of the same
 * camera key (this device's first), or an account calibration of the same label offered for
 * reuse; the record a session start uses; and the texts of the calibration panel.
 *
 * Every record received from the account is repaired with `parseCalibration` before it is used:
 * the service may send null, a record of the wrong shape or values out of range, and the engine
 * and the panel must never see those. The repair keeps `accountProfileId`, so the record stays
 * linked to its account copy.
 */
import {
  type CalibrationProfile,
  type CameraIdentity,
  cameraKeyOf,
  isCalibrationComplete,
} from '../../calibration/calibrationProfile';
import { isJsonObject, parseCalibration } from '../../calibration/parseCalibration';
import { rebindCalibration, resetCalibration } from '../../calibration/recordOperations';
import type { AccountCalibration, BootstrapData } from '../../service/serviceTypes';
import { CALIBRATION_REQUIRED_PREFIX } from '../../service/serviceTypes';
import type { TrackingMode } from './state';

/** The bootstrap's account calibrations that are objects with a text id; none without a bootstrap. */
export function accountCalibrations(bootstrap: BootstrapData | null | undefined): AccountCalibration[] {
  const list: unknown = bootstrap?.calibrations;
  if (!Array.isArray(list)) return [];
  return list.filter((entry): entry is AccountCalibration => isJsonObject(entry) && typeof entry.id === 'string');
}

/** This device's id on the account, or undefined before a bootstrap. */
export function thisDeviceId(bootstrap: BootstrapData | null | undefined): string | undefined {
  const id: unknown = bootstrap?.device?.id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

/** A received record, repaired: null or a non-object becomes the default record. */
export function repairedReceived(record: unknown): CalibrationProfile {
  return parseCalibration(JSON.stringify(record ?? null));
}

/** The record of an account calibration as this device uses it: as received, or rebound. */
export function takeOver(
  entry: Readonly<AccountCalibration>,
  camera: Readonly<CameraIdentity>,
  keepAsReceived: boolean,
): CalibrationProfile {
  const received = repairedReceived(entry.calibration);
  return keepAsReceived ? received : rebindCalibration(received, camera);
}

function normalisedLabel(label: unknown): string {
  return typeof label === 'string' ? label.trim().toLowerCase() : '';
}

export function sameLabel(a: unknown, b: unknown): boolean {
  const left = normalisedLabel(a);
  return left !== '' && left === normalisedLabel(b);
}

/** The first account calibration of the key from this device, else the first of the key from any. */
export function sameKeyCalibration(
  calibrations: readonly AccountCalibration[],
  cameraKey: string,
  deviceId: string | undefined,
): AccountCalibration | undefined {
  const ofKey = calibrations.filter((entry) => entry.cameraKey === cameraKey);
  return ofKey.find((entry) => deviceId !== undefined && entry.deviceId === deviceId) ?? ofKey[0];
}

export type CameraChoice =
  | { kind: 'local'; record: CalibrationProfile; message: string }
  | { kind: 'account'; record: CalibrationProfile; accountCalibrationId: string; message: string }
  | { kind: 'offer'; accountCalibrationId: string; message: string }
  | { kind: 'none'; message: string };

/** Steps 3 to 5 of the camera choice, for a camera already identified. */
export function chooseForCamera(
  camera: Readonly<CameraIdentity>,
  local: CalibrationProfile,
  calibrations: readonly AccountCalibration[],
  deviceId: string | undefined,
): CameraChoice {
  if (isCalibrationComplete(local)) {
    return { kind: 'local', record: local, message: `Ready to use saved calibration for ${camera.label}.` };
  }
  const sameKey = sameKeyCalibration(calibrations, camera.key, deviceId);
  if (sameKey) {
    const fromThisDevice = deviceId !== undefined && sameKey.deviceId === deviceId;
    const rebound = fromThisDevice ? '' : ' and rebound it to this paired device';
    return {
      kind: 'account',
      record: takeOver(sameKey, camera, fromThisDevice),
      accountCalibrationId: sameKey.id,
      message: `Loaded ${String(sameKey.name)} from your account${rebound}.`,
    };
  }
  const labelled = calibrations.find((entry) => sameLabel(entry.cameraLabel, camera.label));
  if (labelled) {
    return {
      kind: 'offer',
      accountCalibrationId: labelled.id,
      message: `A previous calibration for ${camera.label} is available on your account. Choose “Use saved” to reuse the measured ranges.`,
    };
  }
  return { kind: 'none', message: `${camera.label} has not been calibrated yet.` };
}

/**
 * Step 6: the current record gives way to a fresh one for the camera unless it is an incomplete
 * record of this very camera (whose progress is kept).
 */
export function needsFreshRecord(current: Readonly<CalibrationProfile>, cameraKey: string): boolean {
  return cameraKeyOf(current) !== cameraKey || isCalibrationComplete(current);
}

export interface TrackingRecordSources {
  /** The stored record of a camera key (a default record when there is none). */
  loadCalibrationFor(cameraKey: string): CalibrationProfile;
}

function usableFor(record: Readonly<CalibrationProfile>, cameraKey: string): boolean {
  return isCalibrationComplete(record) && cameraKeyOf(record) === cameraKey;
}

/**
 * The record a session on the running camera uses: the given one when it is this camera's, else
 * the stored one; when that is not a complete record of this camera, the account's first of the
 * camera key (as received from this device, else rebound). A control session without a complete
 * record fails with "CALIBRATION_REQUIRED:{label}"; a calibration session gets a fresh record,
 * which is not saved: the camera's stored record stays until the calibration completes.
 */
export function chooseTrackingRecord(
  mode: TrackingMode,
  camera: Readonly<CameraIdentity>,
  given: Readonly<CalibrationProfile> | null | undefined,
  bootstrap: BootstrapData | null | undefined,
  sources: TrackingRecordSources,
): CalibrationProfile {
  let record: CalibrationProfile =
    given && cameraKeyOf(given) === camera.key ? repairedReceived(given) : sources.loadCalibrationFor(camera.key);
  if (!usableFor(record, camera.key)) {
    const deviceId = thisDeviceId(bootstrap);
    const fromAccount = accountCalibrations(bootstrap).find((entry) => entry.cameraKey === camera.key);
    if (fromAccount)
      record = takeOver(fromAccount, camera, deviceId !== undefined && fromAccount.deviceId === deviceId);
  }
  if (mode === 'CONTROL' && !usableFor(record, camera.key)) {
    throw new Error(`${CALIBRATION_REQUIRED_PREFIX}${camera.label}`);
  }
  if (mode === 'CALIBRATION') record = resetCalibration(record, camera);
  return record;
}

export type SavedCalibrationChoice =
  { kind: 'refused'; errorBanner: string } | { kind: 'apply'; record: CalibrationProfile; sameDevice: boolean };

/** Use saved: the chosen camera (else the running one) must match the calibration by key or label. */
export function chooseSavedCalibration(
  entry: Readonly<AccountCalibration>,
  camera: Readonly<CameraIdentity> | null | undefined,
  deviceId: string | undefined,
): SavedCalibrationChoice {
  if (!camera) return { kind: 'refused', errorBanner: 'Choose a camera before loading a saved calibration.' };
  const sameKey = entry.cameraKey === camera.key;
  if (!sameKey && !sameLabel(entry.cameraLabel, camera.label)) {
    return {
      kind: 'refused',
      errorBanner: `That calibration was made for ${String(entry.cameraLabel)}. Select the matching camera or recalibrate this one.`,
    };
  }
  const sameDevice = deviceId !== undefined && entry.deviceId === deviceId;
  return { kind: 'apply', record: takeOver(entry, camera, sameKey && sameDevice), sameDevice };
}

/** "Not calibrated" without a date, "Calibrated" for one that cannot be read, else the local date and time. */
export function calibrationDateText(text: string | null | undefined, locale?: string): string {
  if (text === null || text === undefined) return 'Not calibrated';
  const date = new Date(text);
  if (typeof text !== 'string' || Number.isNaN(date.getTime())) return 'Calibrated';
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

/** One option of the Saved calibration select: name, grade and the locale's date of completion. */
export function savedCalibrationOptionText(entry: Readonly<AccountCalibration>, locale?: string): string {
  const date = new Date(entry.completedAt);
  const dateText = Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString(locale);
  return [String(entry.name ?? ''), String(entry.quality ?? ''), dateText].join(' · ');
}
