/**
 * Request bodies within bounds: a size limit, answered only after the whole body has been read
 * (a client still sending when the connection closes sees a reset, not the answer), and a nesting
 * limit checked before the text is parsed, so no deep value ever reaches the account.
 */
import type { IncomingMessage } from 'node:http';

export const MAX_BODY_BYTES = 1024 * 1024;
export const MAX_JSON_DEPTH = 64;

export type BodyOutcome = { kind: 'body'; text: string } | { kind: 'tooLarge' };

/** The body as text, or `tooLarge` once it passed the limit (the rest is read and dropped). */
export function readBody(request: IncomingMessage, limit = MAX_BODY_BYTES): Promise<BodyOutcome> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) chunks.length = 0;
      else chunks.push(chunk);
    });
    request.on('end', () =>
      resolve(size > limit ? { kind: 'tooLarge' } : { kind: 'body', text: Buffer.concat(chunks).toString('utf8') }),
    );
    request.on('error', reject);
  });
}

/** Whether JSON text nests arrays and objects deeper than `limit` (brackets in strings aside). */
export function nestsDeeperThan(text: string, limit = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c)
        i += 1; // backslash: the next character is escaped
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      depth += 1;
      if (depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth -= 1;
    }
  }
  return false;
}

export type JsonOutcome = { ok: true; value: unknown } | { ok: false; error: string };

/** A JSON body, refused with the reason when it is not JSON or nests too deep. */
export function parseJsonBody(text: string): JsonOutcome {
  if (nestsDeeperThan(text))
    return { ok: false, error: `The request body nests deeper than ${MAX_JSON_DEPTH} levels.` };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false, error: 'The request body is not valid JSON.' };
  }
}
