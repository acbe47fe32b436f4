/**
 * The page's small persistent key-value store. Ordinary settings live in the host's JSON settings
 * file; the controller token is routed by its key to the OS credential store and never reaches
 * the file. Also owns the installation identifier.
 */
import { invokeCommand } from '../shell/hostCommands';
import { loadStore, type Store } from '../shell/store';
import { randomUuid } from './randomUuid';

export const SETTINGS_FILE = 'wrenlow-desktop.json';
export const CONTROLLER_TOKEN_KEY = 'controllerToken';
export const INSTALLATION_ID_KEY = 'installationId';
export const SELECTED_CONTROL_SET_KEY = 'selectedControlProfileId';
/** Second home of the installation identifier, used only when the settings file fails. */
export const INSTALLATION_ID_STORAGE_KEY = 'wrenlow.desktop.installationId';

let opening: Promise<Store> | undefined;

/**
 * The opened settings file. The first call opens it and later calls share it. An open that
 * failed is shared by the calls made while it ran; the next call after it tries again, so a
 * folder mended meanwhile (its rights, its space) takes the next change.
 */
export function getSettingsStore(): Promise<Store> {
  if (!opening) {
    const attempt = loadStore(SETTINGS_FILE);
    opening = attempt;
    // Each caller sees the failure itself; here it only clears the way for the next attempt.
    attempt.catch(() => {
      if (opening === attempt) opening = undefined;
    });
  }
  return opening;
}

export async function readSetting(key: string): Promise<string | null> {
  if (key === CONTROLLER_TOKEN_KEY) {
    // Read as unknown all the same: anything but a text is no token.
    const token: unknown = await invokeCommand('secure_get_controller_token');
    return typeof token === 'string' ? token : null;
  }
  const store = await getSettingsStore();
  const value = await store.get(key);
  return typeof value === 'string' ? value : null;
}

/** Stores the text, or removes the key for null; ordinary keys are written to disk at once. */
export async function writeSetting(key: string, value: string | null): Promise<void> {
  if (key === CONTROLLER_TOKEN_KEY) {
    if (value === null) await invokeCommand('secure_delete_controller_token');
    else await invokeCommand('secure_set_controller_token', { value });
    return;
  }
  const store = await getSettingsStore();
  if (value === null) await store.delete(key);
  else await store.set(key, value);
  await store.save();
}

function readLocalCopy(): string | null {
  try {
    return globalThis.localStorage?.getItem(INSTALLATION_ID_STORAGE_KEY) ?? null;
  } catch {
    // No local copy to read: the caller makes a new identifier.
    return null;
  }
}

function writeLocalCopy(id: string): void {
  try {
    globalThis.localStorage?.setItem(INSTALLATION_ID_STORAGE_KEY, id);
  } catch {
    // Both homes failed: the caller still gets an identifier, just not a lasting one.
  }
}

/**
 * The identifier of this installation, created once. Never fails: the settings file is tried
 * first, then the web view's local storage, and a new identifier is made when neither has one.
 */
export async function getInstallationId(): Promise<string> {
  try {
    const stored = await readSetting(INSTALLATION_ID_KEY);
    if (stored) return stored;
  } catch {
    // Fall through to the local copy.
  }
  const local = readLocalCopy();
  if (local) return local;

  const id = randomUuid();
  try {
    await writeSetting(INSTALLATION_ID_KEY, id);
  } catch {
    writeLocalCopy(id);
  }
  return id;
}
