/**
 * The steering secret a test hands the service in a file: read only from a small regular file
 * that nobody but its owner can read, so the secret never shows on a command line or in a log.
 */
import { closeSync, constants, fstatSync, openSync, readSync } from 'node:fs';
import { MIN_CONTROL_SECRET_LENGTH } from './server';

const LONGEST_SECRET_FILE = 1024;

export function readControlSecret(path: string): string {
  let file: number;
  try {
    // No following a link, and no waiting on a FIFO for a writer.
    file = openSync(path, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
  } catch (error) {
    throw new Error(`--control-secret-file ${path}: ${error instanceof Error ? error.message : String(error)}`, {
      cause: error,
    });
  }
  try {
    const info = fstatSync(file);
    if (!info.isFile()) throw new Error(`--control-secret-file ${path} is not a regular file`);
    if ((info.mode & 0o077) !== 0)
      throw new Error(`--control-secret-file ${path} can be read by others (make it mode 600)`);
    if (info.size > LONGEST_SECRET_FILE)
      throw new Error(`--control-secret-file ${path} is longer than ${LONGEST_SECRET_FILE} bytes`);
    const buffer = Buffer.alloc(LONGEST_SECRET_FILE + 1);
    const length = readSync(file, buffer, 0, buffer.length, 0);
    const secret = buffer.subarray(0, length).toString('utf8').trim();
    if (secret.length < MIN_CONTROL_SECRET_LENGTH || /\s/.test(secret)) {
      throw new Error(
        `--control-secret-file ${path} must hold one secret of at least ${MIN_CONTROL_SECRET_LENGTH} characters`,
      );
    }
    return secret;
  } finally {
    closeSync(file);
  }
}
