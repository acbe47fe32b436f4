/**
 * One calibration record per camera in the web view's local storage, the camera used last, and
 * the take-over of the single record older versions kept. Every record read is repaired, so the
 * rest of the page never sees one that breaks the record's ranges.
 */
import {
  type CalibrationProfile,
  type CameraIdentity,
  cameraKeyOf,
  createDefaultCalibration,
  ownEntry,
} from './calibrationProfile';
import { isJsonObject, parseCalibration } from './parseCalibration';
import { resetCalibration } from './recordOperations';

export const CALIBRATIONS_STORAGE_KEY = 'wrenlow:desktop-calibrations:v3';
/** Written by older versions; only ever read, never written or removed. */
export const LEGACY_CALIBRATION_STORAGE_KEY = 'wrenlow:desktop-calibration:v2';
/** Key of a migrated legacy record that has no camera. */
export const LEGACY_CAMERA_KEY = 'legacy-camera';
/** Key of a record saved without a camera while no camera was used before. */
export const UNASSIGNED_CAMERA_KEY = 'unassigned-camera';

/** The part of the Web Storage interface the store needs; tests pass an in-memory one. */
export type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

export interface LocalCalibrationMap {
  lastCameraKey?: string;
  profiles: Record<string, CalibrationProfile>;
  /**
   * Set on every map the store writes: from then on this map, not the legacy record, is the
   * truth, so forgetting the last camera does not bring the legacy record back.
   */
  legacyMigrated?: true;
}

function readJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    // Damaged text reads as no record; the caller falls back to a default one.
    return undefined;
  }
}

/** A fresh, repaired copy that shares nothing with the given record. */
function repaired(record: unknown): CalibrationProfile {
  return parseCalibration(JSON.stringify(record) ?? '');
}

export class CalibrationStore {
  constructor(private readonly storage: StorageLike) {}

  readLocalCalibrations(): LocalCalibrationMap {
    const stored = this.readStoredMap();
    if (stored !== undefined && (Object.keys(stored.profiles).length > 0 || stored.legacyMigrated)) {
      return stored;
    }
    return this.migrateLegacy() ?? { profiles: {} };
  }

  /** Local storage may refuse the write (quota); that error reaches the caller. */
  writeLocalCalibrations(map: LocalCalibrationMap): void {
    const stored: LocalCalibrationMap = { profiles: map.profiles, legacyMigrated: true };
    if (map.lastCameraKey !== undefined) stored.lastCameraKey = map.lastCameraKey;
    this.storage.setItem(CALIBRATIONS_STORAGE_KEY, JSON.stringify(stored));
  }

  /** The record of the camera (the last camera when no key is given), or a fresh default one. */
  loadCalibrationFor(cameraKey?: string): CalibrationProfile {
    const map = this.readLocalCalibrations();
    const key = cameraKey ?? map.lastCameraKey;
    const record = key === undefined ? undefined : ownEntry(map.profiles, key);
    return record === undefined ? createDefaultCalibration() : repaired(record);
  }

  /** Stores a repaired copy under the record's camera key and makes that camera the last one. */
  saveCalibration(record: Readonly<CalibrationProfile>): void {
    const map = this.readLocalCalibrations();
    // The repaired copy decides the key, so that the record is found again under the key it carries.
    const copy = repaired(record);
    const key = cameraKeyOf(copy) ?? map.lastCameraKey ?? UNASSIGNED_CAMERA_KEY;
    // A replaced record keeps its place in the stored order; a new one goes last.
    const entries = Object.entries(map.profiles).map(([k, stored]) => [k, k === key ? copy : stored] as const);
    if (!Object.hasOwn(map.profiles, key)) entries.push([key, copy]);
    this.writeLocalCalibrations({ lastCameraKey: key, profiles: Object.fromEntries(entries) });
  }

  /** A fresh record for the camera that keeps only the base's four settings; it replaces the stored one. */
  resetCalibrationFor(camera: Readonly<CameraIdentity>, base?: Readonly<CalibrationProfile>): CalibrationProfile {
    const record = resetCalibration(base ?? this.loadCalibrationFor(camera.key), camera);
    this.saveCalibration(record);
    return record;
  }

  forgetCamera(cameraKey: string): void {
    const map = this.readLocalCalibrations();
    const remaining = Object.entries(map.profiles).filter(([key]) => key !== cameraKey);
    const lastCameraKey = map.lastCameraKey === cameraKey ? remaining[0]?.[0] : map.lastCameraKey;
    const next: LocalCalibrationMap = { profiles: Object.fromEntries(remaining) };
    if (lastCameraKey !== undefined) next.lastCameraKey = lastCameraKey;
    this.writeLocalCalibrations(next);
  }

  /** The stored map with every record repaired; undefined when there is none or it cannot be read. */
  private readStoredMap(): LocalCalibrationMap | undefined {
    let text: string | null;
    try {
      text = this.storage.getItem(CALIBRATIONS_STORAGE_KEY);
    } catch {
      // Storage that cannot be read holds no records for this page; nothing is written over it.
      return undefined;
    }
    const value = text ? readJson(text) : undefined;
    if (!isJsonObject(value)) return undefined;
    // Only a JSON object is a map of records: an array or a text would otherwise yield records
    // under the keys "0", "1", ...
    const entries = isJsonObject(value.profiles) ? Object.entries(value.profiles) : [];
    // Object.fromEntries keeps a stored key such as "__proto__" as an ordinary entry.
    const map: LocalCalibrationMap = {
      profiles: Object.fromEntries(entries.map(([key, record]) => [key, repaired(record)])),
    };
    if (typeof value.lastCameraKey === 'string') map.lastCameraKey = value.lastCameraKey;
    if (value.legacyMigrated === true) map.legacyMigrated = true;
    return map;
  }

  /**
   * Takes the legacy record over into a new map. The legacy entry stays in place. A refused write
   * does not fail the read: the migrated map is still returned, and the migration is tried again
   * on the next read.
   */
  private migrateLegacy(): LocalCalibrationMap | undefined {
    let text: string | null;
    try {
      text = this.storage.getItem(LEGACY_CALIBRATION_STORAGE_KEY);
    } catch {
      // As above: no older record to carry over.
      return undefined;
    }
    if (!text) return undefined;
    const record = parseCalibration(text);
    const key = cameraKeyOf(record) ?? LEGACY_CAMERA_KEY;
    const map: LocalCalibrationMap = { lastCameraKey: key, profiles: Object.fromEntries([[key, record]]) };
    try {
      this.writeLocalCalibrations(map);
      map.legacyMigrated = true;
    } catch {
      // Keep serving the migrated record from memory; storage is unchanged.
    }
    return map;
  }
}
