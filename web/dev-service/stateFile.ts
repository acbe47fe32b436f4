/**
 * The stand-in's account on disk: one JSON file, replaced whole on every change (written beside
 * it, flushed, then renamed over it), so a crash leaves either the earlier contents or the new
 * ones. A file that cannot be read back is moved aside, never overwritten.
 */
import {
  closeSync,
  constants,
  fstatSync,
  fsyncSync,
  lstatSync,
  mkdirSync,
  openSync,
  readdirSync,
  readSync,
  renameSync,
  unlinkSync,
  writeSync,
  type Stats,
} from 'node:fs';
import { homedir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { AccountState, type StoredAccount } from './accountState';

/** `$XDG_DATA_HOME/wrenlow-dev-service/state.json`, else under `~/.local/share`. */
export function defaultStatePath(env: NodeJS.ProcessEnv = process.env): string {
  const dataHome =
    env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith('/') ? env.XDG_DATA_HOME : join(homedir(), '.local', 'share');
  return join(dataHome, 'wrenlow-dev-service', 'state.json');
}

/** A real account is well below this; a larger file is set aside without being read. */
export const MAX_STATE_FILE_BYTES = 32 * 1024 * 1024;

export type LoadOutcome =
  | { kind: 'seed'; removedSaves?: number }
  | { kind: 'loaded'; removedSaves?: number }
  /** The file could not be used; it now lives at `setAsideAs` and the account is the seed. */
  | { kind: 'setAside'; reason: string; setAsideAs: string; removedSaves?: number };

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

/** Why a file in the state file's place is no file to read, or undefined for a regular one. */
function notAFile(info: Stats): string | undefined {
  if (info.isFile()) return undefined;
  if (info.isDirectory()) return 'it cannot be read: it is a folder, not a file';
  if (info.isSymbolicLink()) return 'it is a symbolic link, not a file';
  if (info.isFIFO()) return 'it is a FIFO, not a file';
  return 'it is a device or socket, not a file';
}

const tooLarge = (size: number) => `it is larger than ${MAX_STATE_FILE_BYTES} bytes (${size} bytes)`;

/** The file's text, or why it is not read: only a regular file of bounded size is. */
function readStateText(path: string): { text: string } | { problem: string } {
  const info = lstatSync(path);
  const problem = notAFile(info) ?? (info.size > MAX_STATE_FILE_BYTES ? tooLarge(info.size) : undefined);
  if (problem) return { problem };
  // Opened without following a link or waiting for a FIFO's writer, and checked again once open,
  // in case the file was replaced meanwhile.
  const file = openSync(path, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
  try {
    const opened = fstatSync(file);
    const openedProblem = notAFile(opened) ?? (opened.size > MAX_STATE_FILE_BYTES ? tooLarge(opened.size) : undefined);
    if (openedProblem) return { problem: openedProblem };
    const buffer = Buffer.alloc(opened.size + 1);
    let length = 0;
    for (let read = -1; read !== 0 && length < buffer.length; length += read) {
      read = readSync(file, buffer, length, buffer.length - length, length);
    }
    if (length > opened.size) return { problem: 'it kept growing while it was read' };
    return { text: buffer.subarray(0, length).toString('utf8') };
  } finally {
    closeSync(file);
  }
}

/**
 * Reads the account from `path`: the seed when there is no file yet; when the file is damaged,
 * unreadable, no regular file or too large, it is renamed aside first (so its contents are kept)
 * and the seed is used. Throws when the file can be neither read nor moved, rather than start over
 * on top of it. Saves that a kill interrupted left temporary files beside it; they are removed.
 */
export function loadState(path: string, tokenPrefix: string, now = new Date()): LoadedState {
  const removedSaves = removeAbandonedSaves(path);
  const loaded = loadFrom(path, tokenPrefix, now);
  if (removedSaves > 0) loaded.outcome.removedSaves = removedSaves;
  return loaded;
}

function loadFrom(path: string, tokenPrefix: string, now: Date): LoadedState {
  let read: { text: string } | { problem: string };
  try {
    read = readStateText(path);
  } catch (error) {
    if (errorCode(error) === 'ENOENT') return { state: new AccountState(tokenPrefix), outcome: { kind: 'seed' } };
    return setAside(path, tokenPrefix, `it cannot be read (${describe(error)})`, now);
  }
  if ('problem' in read) return setAside(path, tokenPrefix, read.problem, now);
  let stored: StoredAccount;
  try {
    stored = JSON.parse(read.text) as StoredAccount;
  } catch (error) {
    return setAside(path, tokenPrefix, `it is not valid JSON (${describe(error)})`, now);
  }
  try {
    return { state: AccountState.fromStored(tokenPrefix, stored), outcome: { kind: 'loaded' } };
  } catch (error) {
    return setAside(path, tokenPrefix, describe(error), now);
  }
}

/** Whether a process of this id runs (a save of another running stand-in is left alone). */
function processRuns(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return errorCode(error) === 'EPERM';
  }
}

/** Removes `.state.json.{pid}.tmp` files of saves whose process is gone; how many. */
export function removeAbandonedSaves(path: string): number {
  const folder = dirname(path);
  const name = basename(path).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const temporary = new RegExp(`^\\.${name}\\.(\\d+)\\.tmp$`);
  let names: string[];
  try {
    names = readdirSync(folder);
  } catch {
    return 0;
  }
  let removed = 0;
  for (const entry of names) {
    const match = temporary.exec(entry);
    if (!match) continue;
    const pid = Number(match[1]);
    if (pid === process.pid || processRuns(pid)) continue;
    try {
      if (!lstatSync(join(folder, entry)).isFile()) continue;
      unlinkSync(join(folder, entry));
      removed += 1;
    } catch (error) {
      console.error(`dev-service: could not remove the unfinished save ${join(folder, entry)}: ${describe(error)}`);
    }
  }
  return removed;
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
  const removed = outcome.removedSaves
    ? ` Removed ${outcome.removedSaves} unfinished save${outcome.removedSaves === 1 ? '' : 's'} an earlier run left beside it.`
    : '';
  return describeOutcome(path, outcome) + removed;
}

function describeOutcome(path: string, outcome: LoadOutcome): string {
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
    try {
      writeSync(file, text);
      fsyncSync(file);
    } finally {
      closeSync(file);
    }
    renameSync(temporary, path);
  } catch (error) {
    // A save that failed (a full disk, say) leaves nothing behind.
    try {
      unlinkSync(temporary);
    } catch {
      // already gone
    }
    throw error;
  }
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

  /** The account as the file holds it (what a failed change goes back to). */
  lastSavedState(tokenPrefix: string): AccountState {
    if (this.lastSaved === undefined) throw new Error('nothing was saved or loaded yet');
    return AccountState.fromStored(tokenPrefix, JSON.parse(this.lastSaved));
  }

  save(state: AccountState): void {
    const text = JSON.stringify(state.toStored());
    if (text === this.lastSaved) return;
    writeFileAtomically(this.path, `${text}\n`);
    this.lastSaved = text;
  }
}
