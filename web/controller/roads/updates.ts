// Update checks (on a timer and on request), the install with its progress, and the dialog's
// "Later" and the settings row's update link. The host decides whether an update exists and
// keeps it; the page only shows what it is told and never compares versions itself.
import { APP_VERSION } from '../context/version';
import type { DownloadEvent, UpdateSummary } from '../context/nativeTypes';

export const FIRST_UPDATE_CHECK_MS = 4000;
/** Six hours; scaled once per window by a random factor in [0.9, 1.1) so installs spread out. */
export const UPDATE_CHECK_INTERVAL_MS = 360 * 60_000;

export const CHECKING_TEXT = 'Checking for updates…';
export const CHECK_FAILED_TEXT = 'Update check failed.';
/** Shown for a manual check on a build that carries no update key, instead of a code. */
export const UPDATES_NOT_CONFIGURED_TEXT = 'This build of Wrenlow does not check for updates.';
export const INSTALLING_STATUS_TEXT = 'Installing Wrenlow update…';
export const INSTALLED_TEXT = 'Update installed. Restart Wrenlow to use the new version.';
export const INSTALL_FAILED_TEXT = 'Wrenlow could not install the update.';
export const latestVersionText = (): string => `Wrenlow ${APP_VERSION} is the latest version.`;

const NOT_CONFIGURED_CODE = 'UPDATER_NOT_CONFIGURED';

/** The shown fields these handlers read and write. */
export interface UpdateShownState {
  availableUpdate: UpdateSummary | null;
  updateDialogHidden: boolean;
  installingUpdate: boolean;
  installProgress: number | null;
  updateMessage: string | null;
  cameraOn: boolean;
  controlActive: boolean;
}

/** Values read and written at once, without waiting for a redraw. */
export interface UpdateInstants {
  updateCheckRunning: boolean;
  installingUpdate: boolean;
  dismissedUpdateVersion: string | null;
  readonly compact: boolean;
  readonly controlActive: boolean;
}

export interface UpdateTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface UpdateContext {
  store: { get(): UpdateShownState; patch(patch: Partial<UpdateShownState>): void };
  instants: UpdateInstants;
  /** Sets the instant and the shown copy of `installingUpdate` in one step. */
  setInstallingUpdate(value: boolean): void;
  /** Leaves compact mode as the compact toggle does: after any change of the window's shape in
   *  flight, and put back (with the banner) when the window cannot change. */
  leaveCompactMode(): Promise<unknown>;
  bridge: {
    checkForUpdate(): Promise<UpdateSummary | null>;
    installUpdate(onEvent: (event: DownloadEvent) => void): Promise<void>;
  };
  stopTracking(statusText: string): Promise<void>;
  /** A start of control or calibration is under way (loading the account, asking for the camera…). */
  startUnderWay(): boolean;
  timers: UpdateTimers;
  /** Uniform in [0, 1). */
  random(): number;
}

/** The period of the repeating check for a random draw r in [0, 1). */
export function updateCheckPeriodMs(r: number): number {
  return Math.round(UPDATE_CHECK_INTERVAL_MS * (0.9 + 0.2 * r));
}

/**
 * Starts the first check after 4 s and the repeating one; the period is drawn once and counts
 * from now, not from the first check. Returns the function that cancels both: a callback that
 * still fires after it does nothing.
 */
export function startUpdateTimers(ctx: UpdateContext): () => void {
  let stopped = false;
  const check = () => {
    if (!stopped) void runUpdateCheck(ctx, false);
  };
  const first = ctx.timers.setTimeout(check, FIRST_UPDATE_CHECK_MS);
  const repeating = ctx.timers.setInterval(check, updateCheckPeriodMs(ctx.random()));
  return () => {
    stopped = true;
    ctx.timers.clearTimeout(first);
    ctx.timers.clearInterval(repeating);
  };
}

/** A failure read as text: an error's message, else the value itself; null when there is none. */
function failureText(reason: unknown): string | null {
  if (reason instanceof Error) return reason.message || null;
  if (reason === undefined || reason === null) return null;
  // Whatever else was thrown is shown as JavaScript writes it.
  // eslint-disable-next-line @typescript-eslint/no-base-to-string
  const text = String(reason);
  return text === '' ? null : text;
}

/** One check; `manual` only for the "Check for updates" button. Checks never overlap each other or an install. */
export async function runUpdateCheck(ctx: UpdateContext, manual = false): Promise<void> {
  const { instants, store } = ctx;
  if (instants.updateCheckRunning || instants.installingUpdate) return;
  instants.updateCheckRunning = true;
  if (manual) store.patch({ updateMessage: CHECKING_TEXT });
  try {
    let found: UpdateSummary | null;
    try {
      found = await ctx.bridge.checkForUpdate();
    } catch (reason) {
      if (manual) {
        const text = failureText(reason) ?? CHECK_FAILED_TEXT;
        // The code is not for users; a neutral line ends the check instead of leaving
        // "Checking for updates…" on screen for ever.
        store.patch({ updateMessage: text.includes(NOT_CONFIGURED_CODE) ? UPDATES_NOT_CONFIGURED_TEXT : text });
      }
      return;
    }
    if (found) await offerUpdate(ctx, found, manual);
    else if (!instants.installingUpdate) {
      // While an install runs its dialog and progress stay; the install's outcome decides.
      instants.dismissedUpdateVersion = null;
      store.patch({
        availableUpdate: null,
        updateDialogHidden: false,
        ...(manual ? { updateMessage: latestVersionText() } : {}),
      });
    }
  } finally {
    instants.updateCheckRunning = false;
  }
}

async function offerUpdate(ctx: UpdateContext, found: UpdateSummary, manual: boolean): Promise<void> {
  const { instants, store } = ctx;
  const show = manual || instants.dismissedUpdateVersion !== found.version;
  store.patch({ availableUpdate: found, updateMessage: null });
  if (!show) return; // the version put off with "Later": the settings row offers it
  instants.dismissedUpdateVersion = null;
  store.patch({ updateDialogHidden: false });
  // The compact view does not show the dialog, so the window leaves it, also while control runs.
  if (instants.compact) await ctx.leaveCompactMode();
}

/** Download progress: the running sums and the percentage to show (null while the size is unknown). */
export interface ProgressTally {
  received: number;
  total: number;
}

function byteCount(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : 0;
  return Number.isFinite(n) ? Math.max(0, n) : 0;
}

/**
 * Applies one download message. The bar stops at 99 until Finished, and stays unknown (null) when
 * the host does not know the size. Returns undefined when the message does not change the bar.
 */
export function applyDownloadEvent(tally: ProgressTally, message: DownloadEvent): number | null | undefined {
  switch (message?.event) {
    case 'Started':
      tally.total = byteCount(message.data?.contentLength);
      tally.received = 0;
      return tally.total > 0 ? 0 : null;
    case 'Progress':
      tally.received += byteCount(message.data?.chunkLength);
      // Math.round rounds halves upward, as wanted for these positive values.
      return tally.total > 0 ? Math.min(99, Math.round((tally.received / tally.total) * 100)) : undefined;
    case 'Finished':
      return 100;
    default:
      return undefined;
  }
}

/** The dialog's "Install update": stops tracking first, shows the progress, and re-checks once after a failure. */
export async function installUpdateNow(ctx: UpdateContext): Promise<void> {
  const { instants, store } = ctx;
  if (!store.get().availableUpdate || instants.installingUpdate) return;
  ctx.setInstallingUpdate(true);
  store.patch({ updateMessage: null, installProgress: 0 });
  try {
    const tally: ProgressTally = { received: 0, total: 0 };
    let settled = false;
    try {
      // A start still loading the account or asking for the camera is stopped too, so that control
      // cannot come on during the download: the page has let the camera go before it installs.
      const { cameraOn, controlActive } = store.get();
      if (cameraOn || controlActive || ctx.startUnderWay()) await ctx.stopTracking(INSTALLING_STATUS_TEXT);
      await ctx.bridge.installUpdate((message) => {
        if (settled) return;
        const progress = applyDownloadEvent(tally, message);
        if (progress !== undefined) store.patch({ installProgress: progress });
      });
      settled = true;
      instants.dismissedUpdateVersion = null;
      store.patch({ updateMessage: INSTALLED_TEXT, availableUpdate: null });
    } catch (reason) {
      settled = true;
      store.patch({
        updateMessage: reason instanceof Error && reason.message ? reason.message : INSTALL_FAILED_TEXT,
        installProgress: null,
      });
      // The host gave up its pending update; ask once so "Install update" can work again.
      try {
        const again = await ctx.bridge.checkForUpdate();
        if (again) store.patch({ availableUpdate: again });
      } catch {
        // Nothing changes; the failure line stays.
      }
    }
  } finally {
    ctx.setInstallingUpdate(false);
  }
}

/** The dialog's "Later": hides it and remembers the version put off. */
export function putOffUpdate(ctx: UpdateContext): void {
  const version = ctx.store.get().availableUpdate?.version;
  if (version === undefined || ctx.instants.installingUpdate) return;
  ctx.instants.dismissedUpdateVersion = version;
  ctx.store.patch({ updateDialogHidden: true });
}

/** The settings row's update link: shows the dialog again, without forgetting the version put off. */
export function showUpdateDialog(ctx: UpdateContext): void {
  ctx.store.patch({ updateDialogHidden: false });
}

/** Whether the dialog shows; the compact view never shows it. */
export function updateDialogVisible(state: UpdateShownState & { compact: boolean }): boolean {
  return state.availableUpdate !== null && !state.updateDialogHidden && !state.compact;
}
