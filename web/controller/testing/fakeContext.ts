/**
 * A controller context made of fakes, for handler and component tests. Every call to the bridge,
 * the service, the settings, the launch-at-login entry, events, shortcuts, sessions and camera is
 * recorded in one ordered log; each fake's behaviour is a plain function in `fakes` that a test
 * replaces. Clock and timers read the global ones at call time, so Vitest's fake timers drive them.
 */
import { createDefaultCalibration, type CalibrationProfile } from '../../calibration/calibrationProfile';
import { CalibrationStore, type StorageLike } from '../../calibration/calibrationStore';
import { ServiceErrorCode, type BootstrapData } from '../../service/serviceTypes';
import type { TrackingSessionOptions } from '../../tracking/trackingSession';
import type {
  CameraAccess,
  ControllerContext,
  HostEvents,
  LaunchAtLogin,
  ServiceAccess,
  SettingsAccess,
  Shortcuts,
  TrackingSessionHandle,
} from '../context/context';
import { createController } from '../context/controller';
import type { NativeBridge } from '../context/nativeBridge';
import { controllerRoads } from '../window/roads';
import { initialControllerState } from '../context/state';
import { createStore } from '../context/store';

export interface LoggedCall {
  /** "bridge.getDesktopPlatform", "service.fetchBootstrap", "session.initialize", ... */
  name: string;
  args: unknown[];
}

type Methods<T> = { [K in keyof T as T[K] extends (...args: never[]) => unknown ? K : never]: T[K] };

/** An object whose methods log the call, then run whatever `impl` holds under that name now. */
function recorded<T extends object>(prefix: string, impl: Methods<T>, log: LoggedCall[]): Methods<T> {
  const api = {} as Record<string, unknown>;
  for (const name of Object.keys(impl)) {
    api[name] = (...args: unknown[]) => {
      log.push({ name: `${prefix}.${name}`, args });
      return (impl as Record<string, (...a: unknown[]) => unknown>)[name](...args);
    };
  }
  return api as Methods<T>;
}

export class MemoryStorage implements StorageLike {
  readonly items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

export class FakeSession implements TrackingSessionHandle {
  closed = false;
  started = false;
  constructor(
    readonly video: HTMLVideoElement,
    readonly options: TrackingSessionOptions,
    private readonly log: LoggedCall[],
    private readonly initializeWith: () => Promise<void>,
  ) {}
  initialize(): Promise<void> {
    this.log.push({ name: 'session.initialize', args: [] });
    return this.initializeWith();
  }
  start(): void {
    this.log.push({ name: 'session.start', args: [] });
    this.started = true;
  }
  stop(): void {
    this.log.push({ name: 'session.stop', args: [] });
    this.started = false;
  }
  recenter(): void {
    this.log.push({ name: 'session.recenter', args: [] });
  }
  configureEngine(patch: unknown): void {
    this.log.push({ name: 'session.configureEngine', args: [patch] });
  }
  close(): void {
    this.log.push({ name: 'session.close', args: [] });
    this.closed = true;
    this.started = false;
  }
}

export interface Fakes {
  bridge: Methods<NativeBridge>;
  service: Methods<ServiceAccess>;
  settings: Methods<SettingsAccess>;
  launchAtLogin: Methods<LaunchAtLogin>;
  events: Methods<HostEvents>;
  shortcuts: Methods<Shortcuts>;
  camera: Methods<CameraAccess>;
  /** What the next session's `initialize` does. */
  initializeSession: () => Promise<void>;
  /** The answer of the page's prompt dialog. */
  prompt: (message: string, defaultValue: string) => string | null;
}

export interface FakeContext extends ControllerContext {
  log: LoggedCall[];
  fakes: Fakes;
  /** Every session built through the context, oldest first. */
  sessions: FakeSession[];
  /** The settings as stored (ordinary keys; the token is the service fake's business). */
  storedSettings: Map<string, string>;
  localStorage: MemoryStorage;
}

/** The names of the logged calls, optionally only those starting with one of the prefixes. */
export function callNames(ctx: FakeContext, ...prefixes: string[]): string[] {
  return ctx.log
    .map((call) => call.name)
    .filter((name) => !prefixes.length || prefixes.some((p) => name.startsWith(p)));
}

export function fakeVideoElement(): HTMLVideoElement {
  return { tagName: 'VIDEO' } as unknown as HTMLVideoElement;
}

export interface FakeContextOptions {
  /** The record `currentCalibration` starts with. */
  calibration?: CalibrationProfile;
  /** Sets `controller.trackingVideo` (true by default). */
  withTrackingVideo?: boolean;
  serviceBaseUrl?: string;
}

export function createFakeContext(options: FakeContextOptions = {}): FakeContext {
  const log: LoggedCall[] = [];
  const storedSettings = new Map<string, string>();
  const localStorage = new MemoryStorage();
  const calibrations = new CalibrationStore(localStorage);

  const fakes: Fakes = {
    bridge: {
      executeControlActions: async (actions) => ({ executed: actions.length, skipped: 0, errors: [] }),
      getActiveWindowInfo: async () => null,
      setTrackingActive: async () => {},
      getDesktopPlatform: async () => 'linux',
      quitApp: async () => {},
      setCompactMode: async () => {},
      openScreenMapper: async () => {},
      checkForUpdate: async () => null,
      installUpdate: async () => {},
    },
    service: {
      fetchBootstrap: async (): Promise<BootstrapData> => {
        throw new Error(ServiceErrorCode.NotConnected);
      },
      saveControlSet: async (set) => ({ profile: set }),
      createAccountCalibration: async () => {
        throw new Error('No account calibration in this test.');
      },
      renameAccountCalibration: async () => {},
      deleteAccountCalibration: async () => {},
      reportUsage: async () => {},
      clearControllerToken: async () => {},
      openAccountPage: async () => {},
      openExternalUrl: async () => {},
      pairDevice: async (): Promise<BootstrapData> => {
        throw new Error('Pairing timed out. Start again.');
      },
    },
    settings: {
      readSetting: async (key) => storedSettings.get(key) ?? null,
      writeSetting: async (key, value) => {
        if (value === null) storedSettings.delete(key);
        else storedSettings.set(key, value);
      },
    },
    launchAtLogin: {
      isEnabled: async () => false,
      enable: async () => {},
      disable: async () => {},
    },
    events: {
      listen: async () => () => {},
      emit: async () => {},
    },
    shortcuts: {
      register: async () => {},
      unregister: async () => {},
    },
    camera: {
      openCamera: async () => ({ getTracks: () => [], getVideoTracks: () => [] }) as unknown as MediaStream,
      listCameras: async () => [],
      identifyCamera: async () => ({ key: 'camera-key', label: 'Camera', facingMode: 'unknown', deviceId: 'camera' }),
      cameraKey: async (entry) => `key:${entry.deviceId}|${entry.keyLabel ?? entry.label}`,
      stopStream: () => {},
    },
    initializeSession: async () => {},
    prompt: () => null,
  };

  const sessions: FakeSession[] = [];
  const controller = createController();
  if (options.withTrackingVideo !== false) controller.trackingVideo = fakeVideoElement();

  const ctx: FakeContext = {
    store: createStore(initialControllerState(options.calibration ?? createDefaultCalibration())),
    controller,
    bridge: recorded<NativeBridge>('bridge', fakes.bridge, log) as NativeBridge,
    service: {
      ...(recorded<ServiceAccess>('service', fakes.service, log) as Omit<ServiceAccess, 'baseUrl'>),
      baseUrl: options.serviceBaseUrl ?? 'https://service.test',
    },
    settings: recorded<SettingsAccess>('settings', fakes.settings, log) as SettingsAccess,
    calibrations,
    launchAtLogin: recorded<LaunchAtLogin>('launchAtLogin', fakes.launchAtLogin, log) as LaunchAtLogin,
    tracking: {
      createSession: (video, sessionOptions) => {
        log.push({ name: 'tracking.createSession', args: [sessionOptions] });
        const session = new FakeSession(video, sessionOptions, log, () => fakes.initializeSession());
        sessions.push(session);
        return session;
      },
    },
    camera: recorded<CameraAccess>('camera', fakes.camera, log) as CameraAccess,
    events: recorded<HostEvents>('events', fakes.events, log) as HostEvents,
    shortcuts: recorded<Shortcuts>('shortcuts', fakes.shortcuts, log) as Shortcuts,
    clock: { now: () => Date.now() },
    timers: {
      setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
      clearTimeout: (id) => globalThis.clearTimeout(id),
      setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
      clearInterval: (id) => globalThis.clearInterval(id),
    },
    random: () => 0.5,
    prompt: (message, defaultValue) => fakes.prompt(message, defaultValue),
    roads: controllerRoads(() => ctx),
    log,
    fakes,
    sessions,
    storedSettings,
    localStorage,
  };
  return ctx;
}
