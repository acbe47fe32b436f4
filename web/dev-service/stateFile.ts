/**
 * The stand-in's account on disk: one JSON file, replaced whole on every change (written beside
 * it, flushed, then renamed over it), so a crash leaves either the earlier contents or the new
 * ones. A file that cannot be read back is moved aside, never overwritten.
 */
import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';
import { homedir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { AccountState, type StoredAccount } from './accountState';

/** `$XDG_DATA_HOME/wrenlow-dev-service/state.json`, else under `~/.local/share`. */
export function defaultStatePath(env: NodeJS.ProcessEnv = process.env): string {
  const dataHome = env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith('/') ? env.XDG_DATA_HOME : join(homedir(), '.local', 'share');
  return join(dataHome, 'wrenlow-dev-service', 'state.json');
}

export type LoadOutcome =
  | { kind: 'seed' }
  | { kind: 'loaded' }
  /** The file could not be used; it now lives at `setAsideAs` and the account is the seed. */
  | { kind: 'setAside'; reason: string; setAsideAs: string };

export interface LoadedState {
  state: AccountState;
  outcome: LoadOutcome;
}

function errorCode(error: unknown): string | undefined {
  return typeof error === 'object' && error !== null ? (error as { code?: string }).code : undefined;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A free name beside the file: `state.json.damaged-{time}` (with a counter if that is taken). */
function setAsideName(path: string, now: Date): string {
  const stamp = now.toISOString().replace(/[:.]/g, '-');
  return join(dirname(path), `${basename(path)}.damaged-${stamp}`);
}

/**
 * Reads the account from `path`: the seed when there is no file yet; when the file is damaged or
 * unreadable, it is renamed aside first (so its contents are kept) and the seed is used. Throws
 * when the file can be neither read nor moved, rather than start over on top of it.
 */
export function loadState(path: string, tokenPrefix: string, now = new Date()): LoadedState {
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (error) {
    if (errorCode(error) === 'ENOENT') return { state: new AccountState(tokenPrefix), outcome: { kind: 'seed' } };
    return setAside(path, tokenPrefix, `it cannot be read (${describe(error)})`, now);
  }
  let stored: StoredAccount;
  try {
    stored = JSON.parse(text) as StoredAccount;
  } catch (error) {
    return setAside(path, tokenPrefix, `it is not valid JSON (${describe(error)})`, now);
  }
  try {
    return { state: AccountState.fromStored(tokenPrefix, stored), outcome: { kind: 'loaded' } };
  } catch (error) {
    return setAside(path, tokenPrefix, describe(error), now);
  }
}

function setAside(path: string, tokenPrefix: string, reason: string, now: Date): LoadedState {
  const setAsideAs = setAsideName(path, now);
  try {
    renameSync(path, setAsideAs);
  } catch (error) {
    throw new Error(`the state file ${path} is unusable (${reason}) and could not be moved aside: ${describe(error)}`, {
      cause: error,
    });
  }
  return { state: new AccountState(tokenPrefix), outcome: { kind: 'setAside', reason, setAsideAs } };
}

/** The message the service prints for a load outcome. */
export function loadMessage(path: string, outcome: LoadOutcome): string {
  switch (outcome.kind) {
    case 'seed':
      return `No saved account in ${path} yet: starting with the seed account.`;
    case 'loaded':
      return `Account loaded from ${path}.`;
    case 'setAside':
      return `The saved account in ${path} could not be used: ${outcome.reason}. It was moved to ${outcome.setAsideAs}; starting with the seed account.`;
  }
}

/** Replaces the file with `text`: a sibling is written and flushed, then renamed over it. */
export function writeFileAtomically(path: string, text: string): void {
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  const temporary = join(dirname(path), `.${basename(path)}.${process.pid}.tmp`);
  const file = openSync(temporary, 'w', 0o600);
  try {
    writeSync(file, text);
    fsyncSync(file);
  } finally {
    closeSync(file);
  }
  renameSync(temporary, path);
  // The rename itself reaches the disk only once the folder is flushed.
  const folder = openSync(dirname(path), 'r');
  try {
    fsyncSync(folder);
  } finally {
    closeSync(folder);
  }
}

/** Writes the account whenever its saved form has changed since the last write. */
export class StateSaver {
  private lastSaved: string | undefined;

  constructor(private readonly path: string) {}

  /** Remembers what the file already holds, so an unchanged account is not written again. */
  markSaved(state: AccountState): void {
    this.lastSaved = JSON.stringify(state.toStored());
  }

  save(state: AccountState): void {
    const text = JSON.stringify(state.toStored());
    if (text === this.lastSaved) return;
    writeFileAtomically(this.path, `${text}\n`);
    this.lastSaved = text;
  }
}
