/**
 * How a launcher tells a stand-in of its own user from any other program on the port, without
 * handing it anything: the stand-in keeps a random key in a file only the user can read, and
 * answers a fresh nonce with HMAC-SHA256(key, the address it listens on and the nonce). A program
 * that cannot read the key cannot answer; naming the address keeps a genuine stand-in elsewhere
 * from being used as an oracle by whatever holds the port.
 */
import { createHmac, randomBytes } from 'node:crypto';
import {
  closeSync,
  constants,
  fstatSync,
  linkSync,
  lstatSync,
  mkdirSync,
  openSync,
  readSync,
  unlinkSync,
  writeSync,
  fsyncSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import type { Answer } from './answers';

export const OWNER_PROOF_PATH = '/owner-proof';
const KEY_PATTERN = /^[0-9a-f]{64}$/;
const NONCE_PATTERN = /^[0-9a-f]{32,128}$/;
const MAX_KEY_FILE_BYTES = 256;

/** The key beside the account: `{data folder}/wrenlow-dev-service/owner.key`. */
export function ownerKeyPath(stateFolder: string): string {
  return join(stateFolder, 'owner.key');
}

/** The text the proof is computed over; scripts/run.sh builds the same. */
export function proofMessage(serviceUrl: string, nonce: string): string {
  return `wrenlow-dev-service owner proof\n${serviceUrl}\n${nonce}`;
}

export function ownerProof(key: string, serviceUrl: string, nonce: string): string {
  return createHmac('sha256', Buffer.from(key, 'hex')).update(proofMessage(serviceUrl, nonce)).digest('hex');
}

function errorCode(error: unknown): string | undefined {
  return typeof error === 'object' && error !== null ? (error as { code?: string }).code : undefined;
}

/** Reads an existing key, refusing one that others could read or that is not a plain small file. */
function readKey(path: string): string {
  const link = lstatSync(path);
  if (!link.isFile()) throw new Error(`${path} is not a regular file; remove it so the service can make a new key`);
  const fd = openSync(path, constants.O_RDONLY | constants.O_NOFOLLOW);
  try {
    const info = fstatSync(fd);
    if (typeof process.getuid === 'function' && info.uid !== process.getuid()) {
      throw new Error(`${path} belongs to another user; remove it so the service can make a new key`);
    }
    if ((info.mode & 0o077) !== 0) {
      throw new Error(
        `${path} can be read by other users (mode ${(info.mode & 0o777).toString(8)}); remove it so the service can make a new key`,
      );
    }
    const buffer = Buffer.alloc(MAX_KEY_FILE_BYTES + 1);
    const length = readSync(fd, buffer, 0, buffer.length, 0);
    const key = buffer.subarray(0, length).toString('utf8').trim();
    if (!KEY_PATTERN.test(key))
      throw new Error(`${path} does not hold a key; remove it so the service can make a new key`);
    return key;
  } finally {
    closeSync(fd);
  }
}

/**
 * The key at `path`, made when there is none: written whole to a private sibling, then linked into
 * place, so two stand-ins starting at once agree on one key and none ever reads half a file.
 */
export function loadOrCreateOwnerKey(path: string): string {
  try {
    return readKey(path);
  } catch (error) {
    if (errorCode(error) !== 'ENOENT') throw error;
  }
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  const draft = `${path}.${process.pid}.${randomBytes(4).toString('hex')}.tmp`;
  const fd = openSync(draft, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL, 0o600);
  try {
    writeSync(fd, `${randomBytes(32).toString('hex')}\n`);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  try {
    linkSync(draft, path);
  } catch (error) {
    if (errorCode(error) !== 'EEXIST') throw error;
  } finally {
    unlinkSync(draft);
  }
  return readKey(path);
}

/**
 * `GET /owner-proof?nonce=HEX`: the proof for a nonce, and which pages may call the service (so a
 * launcher can tell whether its program will be let in). Pages never ask for it (their Origin is
 * refused), and a nonce is bounded hex so nothing else gets into the message.
 */
export function ownerProofAnswer(
  key: string,
  serviceUrl: string,
  allowedOrigins: Iterable<string>,
  query: URLSearchParams,
  origin: string | undefined,
): Answer {
  if (origin !== undefined) return { status: 403, json: { error: 'Owner proofs are not for pages.' } };
  const nonce = query.get('nonce') ?? '';
  if (!NONCE_PATTERN.test(nonce))
    return { status: 400, json: { error: 'nonce must be 32 to 128 lowercase hex digits.' } };
  return {
    status: 200,
    json: {
      service: 'wrenlow-dev-service',
      proof: ownerProof(key, serviceUrl, nonce),
      allowedOrigins: [...allowedOrigins],
    },
  };
}
