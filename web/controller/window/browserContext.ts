/** The controller context of the running program, built from the real modules. */
import { CalibrationStore } from '../../calibration/calibrationStore';
import { pairDevice } from '../../service/pairing';
import {
  clearControllerToken,
  createAccountCalibration,
  deleteAccountCalibration,
  fetchBootstrap,
  openAccountPage,
  openExternalUrl,
  renameAccountCalibration,
  reportUsage,
  saveControlSet,
  SERVICE_BASE_URL,
} from '../../service/serviceClient';
import { readSetting, writeSetting } from '../../service/settingsStore';
import * as autostart from '../../shell/autostart';
import { emit, listen } from '../../shell/events';
import * as globalShortcut from '../../shell/globalShortcut';
import { cameraKeyOfEntry, identifyCamera, listCameras, openCamera, stopStream } from '../../tracking/camera';
import { TrackingSession } from '../../tracking/trackingSession';
import type { ControllerContext } from '../context/context';
import { createController } from '../context/controller';
import { createNativeBridge } from '../context/nativeBridge';
import { controllerRoads } from './roads';
import { initialControllerState } from '../context/state';
import { createStore } from '../context/store';

export function createBrowserContext(): ControllerContext {
  const calibrations = new CalibrationStore(globalThis.localStorage);
  const ctx: ControllerContext = {
    store: createStore(initialControllerState(calibrations.loadCalibrationFor())),
    controller: createController(),
    bridge: createNativeBridge(),
    service: {
      baseUrl: SERVICE_BASE_URL,
      fetchBootstrap,
      saveControlSet,
      createAccountCalibration,
      renameAccountCalibration,
      deleteAccountCalibration,
      reportUsage,
      clearControllerToken,
      openAccountPage,
      openExternalUrl,
      pairDevice,
    },
    settings: { readSetting, writeSetting },
    calibrations,
    launchAtLogin: { isEnabled: autostart.isEnabled, enable: autostart.enable, disable: autostart.disable },
    tracking: { createSession: (video, options) => new TrackingSession(video, options) },
    camera: {
      openCamera: (video, options) => openCamera(video, options),
      listCameras: () => listCameras(),
      identifyCamera,
      cameraKey: cameraKeyOfEntry,
      stopStream,
    },
    events: { listen, emit },
    shortcuts: { register: globalShortcut.register, unregister: globalShortcut.unregister },
    clock: { now: () => Date.now() },
    timers: {
      setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
      clearTimeout: (id) => globalThis.clearTimeout(id),
      setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
      clearInterval: (id) => globalThis.clearInterval(id),
    },
    random: () => Math.random(),
    prompt: (message, defaultValue) => globalThis.prompt(message, defaultValue),
    roads: controllerRoads(() => ctx),
  };
  return ctx;
}
