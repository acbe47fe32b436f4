/** The dispatch of fired gestures, the Control-Set choice and the foreground-window polling. */
import { DESKTOP_LANDSCAPE } from '../../controls/controlSet';
import { gesturesToEnable } from '../../controls/enabledGestures';
import { gestureTitle } from '../../controls/gestureTitle';
import { actionsForGesture, pickControlSet } from '../../controls/selection';
import { SELECTED_CONTROL_SET_KEY } from '../../service/settingsStore';
import { errorText } from '../../shell/invoke';
import type { EngineSnapshot } from '../../tracking/gestureEngine';
import type { ControllerContext } from '../context/context';
import { STATUS_TEXTS } from '../context/controlTexts';
import { controlSetList } from '../context/derived';
import { actionSummary, refusalResult, requestRegions, resultLines } from '../context/dispatchRequest';
import type { ControlActionsResult } from '../context/nativeTypes';
import { watch } from '../context/store';

export const ACTIVE_WINDOW_POLL_MS = 1500;

/** Name of the user-timing mark each request leaves, for measuring the road from snapshot to key. */
export const DISPATCH_MARK = 'wrenlow:gesture-dispatch';
const MAX_DISPATCH_MARKS = 200;

function markDispatch(key: string): void {
  const timing = globalThis.performance;
  if (typeof timing?.mark !== 'function') return;
  try {
    if (timing.getEntriesByName(DISPATCH_MARK).length >= MAX_DISPATCH_MARKS) timing.clearMarks(DISPATCH_MARK);
    timing.mark(DISPATCH_MARK, { detail: { key } });
  } catch {
    // Timing marks are an aid for measurements only.
  }
}

function snapshotStatus(snapshot: EngineSnapshot): string {
  if (snapshot.baseline?.ready) return STATUS_TEXTS.trackingReady;
  return snapshot.features?.facePresent ? STATUS_TEXTS.centring : STATUS_TEXTS.noFace;
}

/**
 * The control branch of the snapshot handler: the status line, then the snapshot's fired gestures
 * strictly one after another. An answer is shown and counted only while control is still on and
 * no stop happened since its request; a stop also drops the snapshot's remaining gestures, even
 * when control has been started again meanwhile.
 */
export async function dispatchFiredGestures(ctx: ControllerContext, snapshot: EngineSnapshot): Promise<void> {
  const { store, controller } = ctx;
  if (controller.trackingMode !== 'CONTROL' || !controller.controlActive) return;
  store.patch({ statusText: snapshotStatus(snapshot) });
  const snapshotToken = controller.stopCounter;
  const events = Array.isArray(snapshot.events) ? snapshot.events : [];

  for (const fired of events) {
    const set = controller.activeControlSet;
    if (!set) continue;
    const title = gestureTitle(String(fired.key));
    const actions = actionsForGesture(set, fired.key, DESKTOP_LANDSCAPE);
    if (actions.length === 0) {
      store.patch({ gestureLine: `${title} detected`, actionLine: 'No action assigned' });
      continue;
    }
    const regions = requestRegions(set, actions, DESKTOP_LANDSCAPE);
    const summary = actionSummary(actions);
    const token = controller.stopCounter;
    if (!controller.controlActive || token !== snapshotToken) return;
    store.patch({ gestureLine: `${title} detected`, actionLine: `${summary} · executing…` });
    markDispatch(fired.key);

    let result: ControlActionsResult;
    try {
      result = await ctx.bridge.executeControlActions(actions, regions);
    } catch (reason) {
      if (!controller.controlActive || controller.stopCounter !== token) continue;
      result = refusalResult(reason, actions.length);
    }
    if (!controller.controlActive || controller.stopCounter !== token) continue;

    controller.triggerCount += 1;
    const lines = resultLines(summary, result);
    store.patch(lines.errorBanner === undefined ? { actionLine: lines.actionLine } : lines);
  }
}

function enableForSet(ctx: ControllerContext): void {
  const { store, controller } = ctx;
  const state = store.get();
  controller.trackingSession?.configureEngine({
    enabledGestures: gesturesToEnable(controller.activeControlSet, state.bootstrap, state.currentCalibration),
  });
}

/** The banner of a Control-Set choice the settings file did not take. */
export function controlSetSaveFailedText(reason: unknown): string {
  const detail = errorText(reason).trim();
  return `Wrenlow could not save your Control Set choice${detail ? `: ${detail}` : '.'}`;
}

/** The Control-Set select. */
export function chooseControlSet(ctx: ControllerContext, id: string): void {
  const { store, controller } = ctx;
  const set = controlSetList(store.get().bootstrap).find((entry) => entry.id === id);
  if (!set) return;
  controller.activeControlSet = set;
  store.patch({ selectedControlSetId: set.id, gestureLine: null, actionLine: null });
  void ctx.settings.writeSetting(SELECTED_CONTROL_SET_KEY, set.id).catch((reason: unknown) => {
    // The choice holds for this session; the user learns that the next start of the program loses it.
    ctx.store.patch({ errorBanner: controlSetSaveFailedText(reason) });
  });
  if (store.get().controlActive) {
    enableForSet(ctx);
    store.patch({ statusText: `Using ${set.name}` });
  } else {
    store.patch({ statusText: `Selected ${set.name}` });
  }
}

/** Runs whenever the Control-Set list, the selection or `controlActive` changes. */
export function syncActiveControlSet(ctx: ControllerContext): void {
  const { store, controller } = ctx;
  const state = store.get();
  const set = pickControlSet(controlSetList(state.bootstrap), state.selectedControlSetId) ?? null;
  controller.activeControlSet = set;
  if (set && set.id !== state.selectedControlSetId) store.patch({ selectedControlSetId: set.id });
  if (store.get().controlActive && controller.trackingSession) enableForSet(ctx);
}

/** Polls the foreground window while control is on; returns the function that stops it. */
export function pollActiveWindow(ctx: ControllerContext): () => void {
  let polling = true;
  const read = () => {
    ctx.bridge.getActiveWindowInfo().then(
      (info) => {
        if (polling) ctx.store.patch({ activeWindow: info ?? null });
      },
      () => {
        if (polling) ctx.store.patch({ activeWindow: null });
      },
    );
  };
  read();
  const timer = ctx.timers.setInterval(read, ACTIVE_WINDOW_POLL_MS);
  return () => {
    polling = false;
    ctx.timers.clearInterval(timer);
  };
}

/**
 * Keeps the dispatch's Control Set in step with the account data and the selection, and polls the
 * foreground window while control is on. Returns the function that undoes both.
 */
export function installDispatchWatchers(ctx: ControllerContext): () => void {
  const sync = () => syncActiveControlSet(ctx);
  const stopSync = [
    watch(ctx.store, (s) => s.bootstrap, sync),
    watch(ctx.store, (s) => s.selectedControlSetId, sync),
    watch(ctx.store, (s) => s.controlActive, sync),
  ];
  let stopPolling: (() => void) | null = null;
  const stopPollWatch = watch(
    ctx.store,
    (s) => s.controlActive,
    (on) => {
      stopPolling?.();
      stopPolling = on ? pollActiveWindow(ctx) : null;
    },
  );
  return () => {
    for (const stop of stopSync) stop();
    stopPollWatch();
    stopPolling?.();
  };
}
