/**
 * The one context every controller handler takes: the store, the controller object, the native
 * bridge, the service client and settings store, the local calibration records, the factories of
 * the tracking session and the camera, the host's events and shortcuts, clock and timers, and the
 * roads a lower handler may start. The program builds it from the real modules
 * (browserContext.ts); tests build it from fakes (testing/fakeContext.ts).
 */
import type { CalibrationProfile, CameraIdentity } from '../../calibration/calibrationProfile';
import type { LocalCalibrationMap } from '../../calibration/calibrationStore';
import type { ControlSet } from '../../controls/controlSet';
import type { PairDeviceOptions } from '../../service/pairing';
import type { AccountCalibration, BootstrapData, CalibrationUpload, UsageReport } from '../../service/serviceTypes';
import type { ShortcutHandler } from '../../shell/globalShortcut';
import type { HostEvent } from '../../shell/bridge';
import type { CameraListEntry, CameraVideoElement, OpenCameraOptions, RunningCamera } from '../../tracking/camera';
import type { EngineSnapshot } from '../../tracking/gestureEngine';
import type { TrackingSessionOptions } from '../../tracking/trackingSession';
import type { Controller } from './controller';
import type { NativeBridge } from './nativeBridge';
import type { ControllerStore } from './store';
import type { TrackingSessionHandle } from './trackingSessionHandle';

export type { TrackingSessionHandle } from './trackingSessionHandle';

export interface TrackingFactory {
  createSession(video: HTMLVideoElement, options: TrackingSessionOptions): TrackingSessionHandle;
}

export interface CameraAccess {
  openCamera(video: CameraVideoElement, options: OpenCameraOptions): Promise<MediaStream>;
  /** Fails when the platform cannot list devices; callers treat that as an empty list. */
  listCameras(): Promise<CameraListEntry[]>;
  identifyCamera(stream: MediaStream): Promise<RunningCamera>;
  /** The camera key of a listed camera: the key `identifyCamera` gives its stream. */
  cameraKey(entry: CameraListEntry): Promise<string>;
  stopStream(stream: MediaStream | null | undefined): void;
}

/** The web service and the page links, as the controller calls them. */
export interface ServiceAccess {
  /** The service's address without a trailing slash. */
  baseUrl: string;
  fetchBootstrap(): Promise<BootstrapData>;
  saveControlSet(set: ControlSet): Promise<{ profile: ControlSet }>;
  createAccountCalibration(upload: CalibrationUpload): Promise<{ calibration: AccountCalibration }>;
  renameAccountCalibration(id: string, name: string): Promise<void>;
  deleteAccountCalibration(id: string): Promise<void>;
  /** Best effort; never fails. */
  reportUsage(report: UsageReport): Promise<void>;
  clearControllerToken(): Promise<void>;
  openAccountPage(path?: string): Promise<void>;
  openExternalUrl(url: string): Promise<void>;
  /** Pairs this installation and answers the new account's first bootstrap. */
  pairDevice(deviceName: string, appVersion: string, options?: PairDeviceOptions): Promise<BootstrapData>;
}

export interface SettingsAccess {
  readSetting(key: string): Promise<string | null>;
  /** Null removes the key. */
  writeSetting(key: string, value: string | null): Promise<void>;
}

/** The local calibration records, one per camera key. */
export interface CalibrationRecords {
  readLocalCalibrations(): LocalCalibrationMap;
  writeLocalCalibrations(map: LocalCalibrationMap): void;
  loadCalibrationFor(cameraKey?: string): CalibrationProfile;
  saveCalibration(record: Readonly<CalibrationProfile>): void;
  resetCalibrationFor(camera: Readonly<CameraIdentity>, base?: Readonly<CalibrationProfile>): CalibrationProfile;
  forgetCamera(cameraKey: string): void;
}

/** The host's launch-at-login entry for this program. */
export interface LaunchAtLogin {
  isEnabled(): Promise<boolean>;
  enable(): Promise<void>;
  disable(): Promise<void>;
}

export interface HostEvents {
  /** Resolves with the function that removes the listener once it is registered. */
  listen(event: string, handler: (event: HostEvent<unknown>) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
}

export interface Shortcuts {
  register(accelerator: string, handler: ShortcutHandler): Promise<void>;
  unregister(accelerator: string): Promise<void>;
}

export interface Clock {
  /** Wall-clock milliseconds. */
  now(): number;
}

export type TimerId = ReturnType<typeof setTimeout>;

export interface Timers {
  setTimeout(callback: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId): void;
  setInterval(callback: () => void, ms: number): TimerId;
  clearInterval(id: TimerId): void;
}

/**
 * The roads of the higher handlers that a lower one starts: the handlers import only downwards, so
 * an account change that stops tracking, or a session that hands on its snapshots, asks here
 * (roads.ts binds them to the handlers).
 */
export interface ControllerRoads {
  /** Ends control or calibration and frees the camera (trackingStop.ts). */
  stopTracking(statusText?: string): Promise<void>;
  /** Loads the account data again (account.ts). */
  loadBootstrap(): Promise<void>;
  /** Hands a session's snapshot to the wizard or the dispatch (snapshotRoad.ts). */
  handleSnapshot(session: TrackingSessionHandle, snapshot: EngineSnapshot): void;
}

export interface ControllerContext {
  store: ControllerStore;
  controller: Controller;
  bridge: NativeBridge;
  service: ServiceAccess;
  settings: SettingsAccess;
  calibrations: CalibrationRecords;
  launchAtLogin: LaunchAtLogin;
  tracking: TrackingFactory;
  camera: CameraAccess;
  events: HostEvents;
  shortcuts: Shortcuts;
  clock: Clock;
  timers: Timers;
  /** Uniform in [0, 1). */
  random(): number;
  /** The page's prompt dialog; null when cancelled. */
  prompt(message: string, defaultValue: string): string | null;
  /** What a lower handler asks of the roads above it. */
  roads: ControllerRoads;
}
