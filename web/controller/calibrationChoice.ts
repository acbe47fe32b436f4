/**
 * Camera choice and the calibrations kept on the account: the camera list, the record a chosen
 * camera gets, the upload of a completed calibration, and Use saved, Rename and Delete of an
 * account calibration, and the three sliders of the calibration panel.
 */
import { isCalibrationComplete, nowIso, type CalibrationProfile, type CameraIdentity } from '../calibration/calibrationProfile';
import type { AccountCalibration } from '../service/serviceTypes';
import {
  accountCalibrations,
  calibrationDateText,
  chooseForCamera,
  needsFreshRecord,
  repairedReceived,
  thisDeviceId,
  useSavedCalibration,
} from './accountCalibrations';
import type { ControllerContext } from './context';
import { failureMessage } from './controlTexts';
import { watch } from './store';

export { calibrationDateText } from './accountCalibrations';

export const SYNC_TEXTS = {
  syncing: 'Syncing calibration to your account…',
  synced: 'Calibration synced to your account ✓',
  failed: 'Saved on this computer; account sync will retry next time.',
  failedBanner: 'Calibration was saved locally but could not sync to your account.',
  loadedSameDevice: 'Loaded from your account ✓',
  loadedRebound: 'Previous calibration reused ✓ Wrenlow recentres live when tracking starts.',
  deleted: 'Saved calibration deleted.',
  renameFailed: 'Could not rename calibration.',
  deleteFailed: 'Could not delete calibration.',
} as const;

export async function refreshCameras(ctx: ControllerContext): Promise<void> {
  const cameraList = await ctx.camera.listCameras().catch(() => []);
  const patch: { cameraList: typeof cameraList; selectedCameraId?: string } = { cameraList };
  if (cameraList.length > 0 && ctx.store.get().selectedCameraId === '') patch.selectedCameraId = cameraList[0].deviceId;
  ctx.store.patch(patch);
}

export function applyCalibration(ctx: ControllerContext, record: CalibrationProfile): void {
  ctx.store.patch({ currentCalibration: record, selectedAccountCalibrationId: record.accountProfileId ?? '' });
  ctx.calibrations.saveCalibration(record);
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
    const bootstrap = await ctx.service.fetchBootstrap();
    store.patch({ bootstrap, selectedAccountCalibrationId: saved.id });
    return accountCopy;
  } catch (reason) {
    store.patch({ syncStatus: SYNC_TEXTS.failed, errorBanner: failureMessage(reason) ?? SYNC_TEXTS.failedBanner });
    return record;
  }
}

export function applySavedCalibration(ctx: ControllerContext, saved: AccountCalibration): void {
  const { store } = ctx;
  const state = store.get();
  const choice = useSavedCalibration(saved, state.chosenCamera ?? state.runningCamera, thisDeviceId(state.bootstrap));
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
    ctx.store.patch({ errorBanner: failureMessage(reason) ?? SYNC_TEXTS.renameFailed });
  }
}

export async function deleteSavedCalibration(ctx: ControllerContext, saved: AccountCalibration): Promise<void> {
  const { store } = ctx;
  if (store.get().controlActive || store.get().cameraOn) return;
  try {
    await ctx.service.deleteAccountCalibration(saved.id);
  } catch (reason) {
    store.patch({ errorBanner: failureMessage(reason) ?? SYNC_TEXTS.deleteFailed });
    return;
  }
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
  // Loaded when needed: the account handlers import this module for the camera list.
  const { loadBootstrap } = await import('./account');
  await loadBootstrap(ctx);
  store.patch({ syncStatus: SYNC_TEXTS.deleted });
}

export type CalibrationSlider = 'sensitivity' | 'activationHoldMs' | 'neutralZone';

/** A slider moved: the current record with that setting, applied locally, and the engine told at once. */
export function setCalibrationSetting(ctx: ControllerContext, field: CalibrationSlider, value: number): void {
  if (!Number.isFinite(value)) return;
  const current = ctx.store.get().currentCalibration;
  const record: CalibrationProfile = { ...current, [field]: value, updatedAt: nowIso() };
  applyCalibration(ctx, record);
  const session = ctx.controller.trackingSession;
  if (!session) return;
  if (field === 'sensitivity') session.configureEngine({ sensitivity: value, gestureThresholds: record.gestureThresholds });
  else if (field === 'activationHoldMs') session.configureEngine({ activationHoldMs: value });
  else session.configureEngine({ neutralZone: value });
}
