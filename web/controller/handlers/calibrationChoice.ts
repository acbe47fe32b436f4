/**
 * Camera choice and the calibrations kept on the account: the camera list, the record a chosen
 * camera gets, the upload of a completed calibration, and Use saved, Rename and Delete of an
 * account calibration, and the three sliders of the calibration panel.
 */
import {
  isCalibrationComplete,
  nowIso,
  type CalibrationProfile,
  type CameraIdentity,
} from '../../calibration/calibrationProfile';
import type { AccountCalibration } from '../../service/serviceTypes';
import { CAMERA_UNIDENTIFIED_TEXT, type CameraListEntry } from '../../tracking/camera';
import {
  accountCalibrations,
  calibrationDateText,
  chooseForCamera,
  needsFreshRecord,
  repairedReceived,
  thisDeviceId,
  chooseSavedCalibration,
} from '../context/accountCalibrations';
import type { ControllerContext } from '../context/context';
import { failureMessage } from '../context/controlTexts';
import { isSignedOut, showSignedOut } from './signedOut';
import { watch } from '../context/store';
import type { CalibrationRun, CalibrationSlider } from '../context/calibrationRun';

export { calibrationDateText } from '../context/accountCalibrations';
export type { CalibrationSlider } from '../context/calibrationRun';

export const SYNC_TEXTS = {
  syncing: 'Syncing calibration to your account…',
  synced: 'Calibration synced to your account ✓',
  failed: 'Saved on this computer; account sync will retry next time.',
  failedBanner: 'Calibration was saved locally but could not sync to your account.',
  listNotRefreshed: 'Calibration synced to your account ✓ The list of saved calibrations could not be refreshed.',
  listNotRefreshedBanner: 'Could not refresh your saved calibrations.',
  localForgetFailed: 'Saved calibration deleted from your account, but this computer could not update its own copy',
  loadedSameDevice: 'Loaded from your account ✓',
  loadedRebound: 'Previous calibration reused ✓ Wrenlow recentres live when tracking starts.',
  deleted: 'Saved calibration deleted.',
  renameFailed: 'Could not rename calibration.',
  deleteFailed: 'Could not delete calibration.',
} as const;

/** The calibration run under way, if any: while it runs, its own record is the one that changes. */
function calibrationRunUnderWay(ctx: ControllerContext): CalibrationRun | null {
  const run = ctx.controller.calibrationRun;
  return run && !run.settled ? run : null;
}

/**
 * Until a camera has been opened in this page, the platform lists it without its device id or
 * label, so it cannot be told from the default camera. Its option in the Camera select gets a
 * value of its own; choosing it identifies the camera (see `chooseListedCamera`).
 */
const UNOPENED_CAMERA_OPTION = 'unopened-camera:';

export function cameraOptionValue(entry: Readonly<CameraListEntry>, index: number): string {
  return entry.deviceId || `${UNOPENED_CAMERA_OPTION}${index + 1}`;
}

/** The Camera select changed. */
export async function chooseListedCamera(ctx: ControllerContext, optionValue: string): Promise<void> {
  if (!optionValue.startsWith(UNOPENED_CAMERA_OPTION)) {
    ctx.store.patch({ selectedCameraId: optionValue });
    return;
  }
  await identifyUnopenedCamera(ctx);
}

/**
 * Opens the camera the platform gives without a device id just long enough to learn which one it
 * is, then lists the cameras again (now with their ids and labels) and chooses it, so that the
 * camera choice finds its calibration. Nothing else may be using the camera meanwhile.
 */
async function identifyUnopenedCamera(ctx: ControllerContext): Promise<void> {
  const { store, controller } = ctx;
  const video = controller.trackingVideo;
  const shown = store.get();
  if (!video || shown.cameraOn || shown.controlActive || shown.startupProgress || controller.cameraStream) return;
  let deviceId: string;
  try {
    const stream = await ctx.camera.openCamera(video, { width: 1280, height: 720, frameRate: 30 });
    try {
      deviceId = (await ctx.camera.identifyCamera(stream)).deviceId;
    } finally {
      ctx.camera.stopStream(stream);
      // A start that began meanwhile has put its own stream there; that one stays.
      if (video.srcObject === stream) video.srcObject = null;
    }
  } catch (reason) {
    store.patch({ errorBanner: failureMessage(reason) ?? CAMERA_UNIDENTIFIED_TEXT });
    return;
  }
  await refreshCameras(ctx);
  if (deviceId !== '' && store.get().cameraList.some((entry) => entry.deviceId === deviceId)) {
    store.patch({ selectedCameraId: deviceId });
  }
}

export async function refreshCameras(ctx: ControllerContext): Promise<void> {
  // A platform that cannot list cameras offers the default camera only, which still opens.
  const cameraList = await ctx.camera.listCameras().catch(() => []);
  const patch: { cameraList: typeof cameraList; selectedCameraId?: string } = { cameraList };
  if (cameraList.length > 0 && ctx.store.get().selectedCameraId === '') patch.selectedCameraId = cameraList[0].deviceId;
  ctx.store.patch(patch);
}

export function applyCalibration(ctx: ControllerContext, record: CalibrationProfile): void {
  showCalibration(ctx, record);
  ctx.calibrations.saveCalibration(record);
}

/** Makes a record current without saving it (a calibration run's record until it completes). */
export function showCalibration(ctx: ControllerContext, record: CalibrationProfile): void {
  ctx.store.patch({ currentCalibration: record, selectedAccountCalibrationId: record.accountProfileId ?? '' });
}

/** Camera-choice runs per controller; only the latest run may change anything. */
const choiceRuns = new WeakMap<object, number>();

/** Runs when `selectedCameraId` or `cameraList` changes. */
export async function chooseCalibrationForCamera(ctx: ControllerContext): Promise<void> {
  const { store } = ctx;
  const run = (choiceRuns.get(ctx.controller) ?? 0) + 1;
  choiceRuns.set(ctx.controller, run);
  const { selectedCameraId, cameraList } = store.get();
  const entry = selectedCameraId ? cameraList.find((camera) => camera.deviceId === selectedCameraId) : undefined;
  if (!entry) return;
  const key = await ctx.camera.cameraKey(entry);
  if (choiceRuns.get(ctx.controller) !== run) return;

  const camera: CameraIdentity = { key, label: entry.label, facingMode: 'unknown' };
  store.patch({ chosenCamera: camera });
  // A calibration run works on its own record; the camera is known, the records stay as they are.
  if (calibrationRunUnderWay(ctx)) return;
  const state = store.get();
  const choice = chooseForCamera(
    camera,
    ctx.calibrations.loadCalibrationFor(key),
    accountCalibrations(state.bootstrap),
    thisDeviceId(state.bootstrap),
  );
  if (choice.kind === 'local') {
    applyCalibration(ctx, choice.record);
    store.patch({ calibrationMessage: choice.message });
    return;
  }
  if (choice.kind === 'account') {
    applyCalibration(ctx, choice.record);
    store.patch({ selectedAccountCalibrationId: choice.accountCalibrationId, calibrationMessage: choice.message });
    return;
  }
  store.patch({
    calibrationMessage: choice.message,
    ...(choice.kind === 'offer' ? { selectedAccountCalibrationId: choice.accountCalibrationId } : {}),
  });
  const current = store.get().currentCalibration;
  if (needsFreshRecord(current, key)) {
    store.patch({ currentCalibration: ctx.calibrations.resetCalibrationFor(camera, current) });
  }
}

/** Runs the camera choice each time the selection or the camera list changes. */
export function installCameraChoice(ctx: ControllerContext): () => void {
  const choose = () => void chooseCalibrationForCamera(ctx);
  const stops = [watch(ctx.store, (s) => s.selectedCameraId, choose), watch(ctx.store, (s) => s.cameraList, choose)];
  return () => stops.forEach((stop) => stop());
}

/** A failed account request: the connect panel when the account is gone, else the banner. */
function showFailure(ctx: ControllerContext, reason: unknown, fallback: string): void {
  if (isSignedOut(reason)) showSignedOut(ctx);
  else ctx.store.patch({ errorBanner: failureMessage(reason) ?? fallback });
}

/** Uploads a complete record; answers the record now in use. */
export async function syncCalibration(ctx: ControllerContext, record: CalibrationProfile): Promise<CalibrationProfile> {
  const { store } = ctx;
  const camera = record.camera;
  if (!camera || !isCalibrationComplete(record)) return record;
  store.patch({ syncStatus: SYNC_TEXTS.syncing });
  try {
    const answer = await ctx.service.createAccountCalibration({
      ...(record.accountProfileId !== undefined ? { profileId: record.accountProfileId } : {}),
      cameraKey: camera.key,
      cameraLabel: camera.label,
      facingMode: camera.facingMode,
      name: `${camera.label} calibration`,
      calibration: record,
    });
    const saved = answer.calibration;
    // The account's copy, repaired; should it come back broken, the uploaded record stays in
    // use, linked to its account copy, rather than a completed calibration being lost.
    let accountCopy = repairedReceived(saved.calibration);
    if (!isCalibrationComplete(accountCopy)) accountCopy = { ...record, accountProfileId: saved.id };
    applyCalibration(ctx, accountCopy);
    store.patch({ syncStatus: SYNC_TEXTS.synced });
    try {
      const bootstrap = await ctx.service.fetchBootstrap();
      store.patch({ bootstrap, selectedAccountCalibrationId: saved.id });
    } catch (reason) {
      // The account has the calibration and the record in use is linked to it; only the list of
      // saved calibrations is out of date until the account data is loaded again.
      store.patch({ selectedAccountCalibrationId: saved.id, syncStatus: SYNC_TEXTS.listNotRefreshed });
      showFailure(ctx, reason, SYNC_TEXTS.listNotRefreshedBanner);
    }
    return accountCopy;
  } catch (reason) {
    // The record stays in use and stored on this computer; only the account lacks its copy.
    store.patch({ syncStatus: SYNC_TEXTS.failed });
    showFailure(ctx, reason, SYNC_TEXTS.failedBanner);
    return record;
  }
}

export function applySavedCalibration(ctx: ControllerContext, saved: AccountCalibration): void {
  const { store } = ctx;
  const state = store.get();
  const choice = chooseSavedCalibration(
    saved,
    state.chosenCamera ?? state.runningCamera,
    thisDeviceId(state.bootstrap),
  );
  if (choice.kind === 'refused') {
    store.patch({ errorBanner: choice.errorBanner });
    return;
  }
  applyCalibration(ctx, choice.record);
  store.patch({
    selectedAccountCalibrationId: saved.id,
    calibrationMessage: `Using ${saved.name} from ${saved.deviceName} · ${calibrationDateText(saved.completedAt)}.`,
    syncStatus: choice.sameDevice ? SYNC_TEXTS.loadedSameDevice : SYNC_TEXTS.loadedRebound,
  });
}

export async function renameSavedCalibration(ctx: ControllerContext, saved: AccountCalibration): Promise<void> {
  const answer = ctx.prompt('Name this calibration', saved.name);
  const name = answer?.trim() ?? '';
  if (!name || name === saved.name) return;
  try {
    await ctx.service.renameAccountCalibration(saved.id, name);
    const bootstrap = await ctx.service.fetchBootstrap();
    ctx.store.patch({ bootstrap, syncStatus: `Renamed calibration to ${name}.` });
  } catch (reason) {
    showFailure(ctx, reason, SYNC_TEXTS.renameFailed);
  }
}

export async function deleteSavedCalibration(ctx: ControllerContext, saved: AccountCalibration): Promise<void> {
  const { store } = ctx;
  if (store.get().controlActive || store.get().cameraOn) return;
  try {
    await ctx.service.deleteAccountCalibration(saved.id);
  } catch (reason) {
    showFailure(ctx, reason, SYNC_TEXTS.deleteFailed);
    return;
  }
  // The account's copy is gone; whatever happens to the local one, the window reloads and says so.
  let localFailure: string | null = null;
  try {
    forgetDeletedCalibration(ctx, saved);
  } catch (reason) {
    localFailure = `${SYNC_TEXTS.localForgetFailed}: ${failureMessage(reason) ?? SYNC_TEXTS.deleteFailed}`;
  }
  try {
    await ctx.roads.loadBootstrap();
  } catch (reason) {
    localFailure ??= failureMessage(reason) ?? SYNC_TEXTS.deleteFailed;
  }
  store.patch({ syncStatus: SYNC_TEXTS.deleted, ...(localFailure !== null ? { errorBanner: localFailure } : {}) });
}

/** The local side of a deleted account calibration: its camera's record, and the current one if it was that. */
function forgetDeletedCalibration(ctx: ControllerContext, saved: AccountCalibration): void {
  const { store } = ctx;
  ctx.calibrations.forgetCamera(saved.cameraKey);
  const current = store.get().currentCalibration;
  if (current.accountProfileId === saved.id || current.camera?.key === saved.cameraKey) {
    const camera = repairedReceived(saved.calibration).camera ?? {
      key: saved.cameraKey,
      label: String(saved.cameraLabel ?? ''),
      facingMode: 'unknown',
    };
    store.patch({ currentCalibration: ctx.calibrations.resetCalibrationFor(camera, current) });
  }
}

/** A slider moved: the current record with that setting, applied locally, and the engine told at once. */
export function setCalibrationSetting(ctx: ControllerContext, field: CalibrationSlider, value: number): void {
  if (!Number.isFinite(value)) return;
  const current = ctx.store.get().currentCalibration;
  const record: CalibrationProfile = { ...current, [field]: value, updatedAt: nowIso() };
  const run = calibrationRunUnderWay(ctx);
  if (run) keepSettingForRun(ctx, run, field, value, record);
  else applyCalibration(ctx, record);
  const session = ctx.controller.trackingSession;
  if (!session) return;
  if (field === 'sensitivity')
    session.configureEngine({ sensitivity: value, gestureThresholds: record.gestureThresholds });
  else if (field === 'activationHoldMs') session.configureEngine({ activationHoldMs: value });
  else session.configureEngine({ neutralZone: value });
}

/**
 * A slider moved during a calibration run. The setting goes to the run's record (kept for when
 * it completes) and to the record in use before the run, which stays stored until then and comes
 * back should the run not complete; that one is saved at once, the run's record is only shown.
 */
function keepSettingForRun(
  ctx: ControllerContext,
  run: CalibrationRun,
  field: CalibrationSlider,
  value: number,
  shown: CalibrationProfile,
): void {
  run.settings = { ...run.settings, [field]: value };
  if (run.record) run.record = { ...run.record, [field]: value, updatedAt: shown.updatedAt };
  run.previous = { ...run.previous, [field]: value, updatedAt: shown.updatedAt };
  ctx.store.patch({ currentCalibration: run.record ?? shown });
  ctx.calibrations.saveCalibration(run.previous);
  run.storedBefore = ctx.calibrations.readLocalCalibrations();
}
