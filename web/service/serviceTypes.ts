/** The records exchanged with the vendor's web service, and the codes its failures carry. */
import type { CalibrationProfile, CalibrationQuality, CameraFacingMode } from '../calibration/calibrationProfile';
import type { ControlSet } from '../controls/controlSet';
import type { GestureKey } from '../tracking/vocabulary';

export interface ProtocolInfo {
  /** The protocol version the service speaks. */
  version: number;
  /** The oldest client protocol version the service still serves. */
  minSupported: number;
}

export interface ServiceAccount {
  email?: string;
  name?: string;
}

export interface ServiceDevice {
  /** Id of this paired installation on the account. */
  id: string;
}

export interface ServiceGesture {
  key: GestureKey;
  displayName: string;
  /** Only gestures with true are ever enabled in the engine or offered in the mapper. */
  globallyEnabled: boolean;
}

export interface AccountCalibration {
  id: string;
  name: string;
  cameraKey: string;
  cameraLabel: string;
  /** The `device.id` of the installation that made it. */
  deviceId: string;
  deviceName: string;
  quality: CalibrationQuality;
  completedAt: string;
  calibration: CalibrationProfile;
}

/** The bootstrap answer; keys the client does not read are carried along as delivered. */
export interface BootstrapData {
  protocol: ProtocolInfo;
  account: ServiceAccount;
  device: ServiceDevice;
  /** The account's default Control Set. */
  profile: ControlSet;
  /** All Control Sets; when absent or empty the list is the single `profile`. */
  profiles?: ControlSet[];
  /** Absent means none. */
  calibrations?: AccountCalibration[];
  gestures: ServiceGesture[];
  [key: string]: unknown;
}

/** Body of a calibration upload; the client sends its keys in this order. */
export interface CalibrationUpload {
  /** Id of the account calibration the record is a copy of; absent when none. */
  profileId?: string;
  cameraKey: string;
  cameraLabel: string;
  facingMode: CameraFacingMode;
  /** The camera label followed by " calibration". */
  name: string;
  calibration: CalibrationProfile;
}

/** Sent when control starts. */
export interface UsageStartReport {
  sessions: 1;
  deviceStarts: 1;
}

/** Sent when control that was on stops. */
export interface UsageStopReport {
  /** Running time in whole seconds, at least 1. */
  activeSeconds: number;
  /** Fired gestures of the run whose action request was answered while control stayed on. */
  gestureTriggers: number;
}

export type UsageReport = UsageStartReport | UsageStopReport;

/** Codes that travel as the message of a failure; callers compare the message with them exactly. */
export const ServiceErrorCode = {
  NotConnected: 'NOT_CONNECTED',
  ControllerAuthExpired: 'CONTROLLER_AUTH_EXPIRED',
  TermsAcceptanceRequired: 'TERMS_ACCEPTANCE_REQUIRED',
  UpdateRequired: 'UPDATE_REQUIRED',
  InstallationAccountConflict: 'INSTALLATION_ACCOUNT_CONFLICT',
} as const;

export type ServiceErrorCode = (typeof ServiceErrorCode)[keyof typeof ServiceErrorCode];

/** Raised by the controller window, followed by a camera label, when a camera lacks a calibration. */
export const CALIBRATION_REQUIRED_PREFIX = 'CALIBRATION_REQUIRED:';
