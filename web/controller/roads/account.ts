/**
 * The account side of the window: loading the account data, pairing on Connect and Switch
 * account, disconnecting, the device name and the service pages.
 */
import type { BootstrapData } from '../../service/serviceTypes';
import { SELECTED_CONTROL_SET_KEY } from '../../service/settingsStore';
import { refreshCameras } from '../handlers/calibrationChoice';
import { APP_VERSION } from '../context/version';
import type { ControllerContext } from '../context/context';
import { accountCalibrations, controlSetList, displayedControlSet } from '../context/derived';
import { isSignedOut, showSignedOut } from '../handlers/signedOut';

const LOAD_FAILED_TEXT = 'Could not connect to Wrenlow.';
const CONNECT_FAILED_TEXT = 'Could not connect.';
const SWITCH_FAILED_TEXT = 'Could not switch Wrenlow account.';
const PAGE_NOT_OPENED_TEXT = 'Wrenlow could not open the page in your browser.';
const TOKEN_NOT_REMOVED_TEXT = 'Wrenlow could not remove the sign-in stored on this computer.';

/**
 * The text a banner shows for a failure: an error object's message, or a plain text as it is (the
 * host's failures are user texts, such as the credential store's); else the fallback.
 */
function messageOr(reason: unknown, fallback: string): string {
  if (reason instanceof Error) return reason.message || fallback;
  return typeof reason === 'string' && reason.trim() !== '' ? reason : fallback;
}

/** Raised when the account changes hands, so work begun for the earlier one is dropped. */
function newAccountGeneration(ctx: ControllerContext): number {
  ctx.controller.accountGeneration += 1;
  return ctx.controller.accountGeneration;
}

/**
 * Makes freshly loaded account data current: the Control Set selection (the current one while it
 * exists, else the stored choice, else the account's default), the selected account calibration
 * and the camera list. Every road by which account data arrives goes through here.
 */
async function acceptBootstrap(ctx: ControllerContext, data: BootstrapData, generation: number): Promise<boolean> {
  // A stored choice the file cannot give counts as none: the account's default set is selected.
  const stored = await ctx.settings.readSetting(SELECTED_CONTROL_SET_KEY).catch(() => null);
  if (generation !== ctx.controller.accountGeneration) return false;
  const sets = controlSetList(data);
  const has = (id: string | null): id is string => id !== null && sets.some((set) => set.id === id);
  const state = ctx.store.get();
  const selectedControlSetId = has(state.selectedControlSetId)
    ? state.selectedControlSetId
    : has(stored)
      ? stored
      : (data.profile?.id ?? null);
  const selectedAccountCalibrationId = state.selectedAccountCalibrationId || accountCalibrations(data)[0]?.id || '';
  ctx.store.patch({
    bootstrap: data,
    connected: true,
    errorBanner: null,
    selectedControlSetId,
    selectedAccountCalibrationId,
  });
  await refreshCameras(ctx);
  return true;
}

export async function loadBootstrap(ctx: ControllerContext): Promise<void> {
  const generation = ctx.controller.accountGeneration;
  try {
    const data = await ctx.service.fetchBootstrap();
    if (generation !== ctx.controller.accountGeneration) return;
    await acceptBootstrap(ctx, data, generation);
  } catch (reason) {
    if (generation !== ctx.controller.accountGeneration) return;
    if (isSignedOut(reason)) showSignedOut(ctx);
    else ctx.store.patch({ errorBanner: messageOr(reason, LOAD_FAILED_TEXT) });
  }
}

const PLATFORM_WORDS: Readonly<Record<string, string>> = { windows: 'Windows PC', macos: 'Mac' };

/** "{platform word} · Wrenlow"; "Computer" until the platform is known and for other systems. */
export function deviceName(platform: string): string {
  const word = Object.hasOwn(PLATFORM_WORDS, platform) ? PLATFORM_WORDS[platform] : 'Computer';
  return `${word} \u00b7 Wrenlow`;
}

/** Starts a pairing attempt; every earlier attempt is retired and can no longer change anything. */
async function pairForAccount(ctx: ControllerContext, switchAccount: boolean): Promise<BootstrapData | undefined> {
  ctx.controller.pairing?.abort();
  const attempt = new AbortController();
  ctx.controller.pairing = attempt;
  const name = deviceName(ctx.store.get().platform);
  try {
    const data = await ctx.service.pairDevice(name, APP_VERSION, { switchAccount, signal: attempt.signal });
    return attempt.signal.aborted ? undefined : data;
  } catch (reason) {
    if (attempt.signal.aborted) return undefined;
    throw reason;
  } finally {
    if (ctx.controller.pairing === attempt) ctx.controller.pairing = null;
  }
}

async function connectWith(ctx: ControllerContext, switchAccount: boolean): Promise<BootstrapData | undefined> {
  const data = await pairForAccount(ctx, switchAccount);
  if (!data) return undefined;
  // A new account: the earlier account's selections do not carry over.
  const generation = newAccountGeneration(ctx);
  ctx.store.patch({ selectedControlSetId: null, selectedAccountCalibrationId: '' });
  return (await acceptBootstrap(ctx, data, generation)) ? data : undefined;
}

export async function connectAccount(ctx: ControllerContext): Promise<void> {
  ctx.store.patch({ errorBanner: null });
  try {
    await connectWith(ctx, false);
  } catch (reason) {
    ctx.store.patch({ errorBanner: messageOr(reason, CONNECT_FAILED_TEXT) });
  }
}

/** Stops control and the camera, deletes the token and forgets the account's data. */
async function signOut(ctx: ControllerContext): Promise<boolean> {
  ctx.controller.pairing?.abort();
  ctx.controller.pairing = null;
  const state = ctx.store.get();
  if (state.controlActive || state.cameraOn || ctx.controller.controlActive) await ctx.roads.stopTracking();
  try {
    await ctx.service.clearControllerToken();
  } catch (reason) {
    // Still signed in: the banner says why the account did not change.
    ctx.store.patch({ errorBanner: messageOr(reason, TOKEN_NOT_REMOVED_TEXT) });
    return false;
  }
  newAccountGeneration(ctx);
  ctx.store.patch({ bootstrap: null, connected: false, selectedControlSetId: null, selectedAccountCalibrationId: '' });
  return true;
}

export async function changeAccount(ctx: ControllerContext): Promise<void> {
  ctx.store.patch({ errorBanner: null });
  if (!(await signOut(ctx))) return;
  try {
    const data = await connectWith(ctx, true);
    if (!data) return;
    const account = data.account ?? {};
    ctx.store.patch({ statusText: `Connected as ${account.email || account.name || 'Wrenlow account'}` });
  } catch (reason) {
    ctx.store.patch({ errorBanner: messageOr(reason, SWITCH_FAILED_TEXT) });
  }
}

/** Only the local token goes; nothing is sent to the service. */
export async function disconnectDevice(ctx: ControllerContext): Promise<void> {
  await signOut(ctx);
}

/** Opens a page of the web service; a failure to open it says so in the banner. */
export async function openAccountPage(ctx: ControllerContext, path: string): Promise<void> {
  try {
    await ctx.service.openAccountPage(path);
  } catch (reason) {
    ctx.store.patch({ errorBanner: messageOr(reason, PAGE_NOT_OPENED_TEXT) });
  }
}

/** "/controls?profile={id}" for the displayed Control Set, "/controls" without one. */
export function controlSetsPagePath(state: Parameters<typeof displayedControlSet>[0]): string {
  const set = displayedControlSet(state);
  return set ? `/controls?profile=${encodeURIComponent(set.id)}` : '/controls';
}

/** "Connected · {email, else name, else account}" while connected with data, else "Not connected". */
export function connectionLabel(state: { connected: boolean | null; bootstrap: BootstrapData | null }): string {
  if (state.connected !== true || !state.bootstrap) return 'Not connected';
  const account = state.bootstrap.account ?? {};
  return `Connected \u00b7 ${account.email || account.name || 'account'}`;
}

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

/** A service on the loopback host marks a development build. */
export function buildOriginLabel(serviceBaseUrl: string): string {
  let host: string;
  try {
    host = new URL(serviceBaseUrl).hostname.toLowerCase();
  } catch {
    // An address without a host marks no development build.
    return '';
  }
  return LOOPBACK_HOSTS.has(host) || host.endsWith('.localhost') ? 'Development server' : '';
}
