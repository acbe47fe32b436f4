/**
 * What a form post of the account pages must carry before it may change anything: it comes from
 * a page of this service (its Origin, or without one its Referer, is the service's own address)
 * and it holds a token that only a page this service rendered can know. A page of another site
 * can send the post but can neither read a token nor forge the Origin header of a browser.
 */
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import type { IncomingHttpHeaders } from 'node:http';

/** The names a browser on this computer reaches a loopback service by. */
const LOOPBACK_NAMES = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * The service's own origin as the browser addressed it: `http://{Host}` when Host names a
 * loopback address with the service's port; undefined for any other Host (a page on a name that
 * merely resolves to 127.0.0.1 is another site).
 */
export function ownOrigin(host: string | undefined, port: number): string | undefined {
  if (host === undefined) return undefined;
  const match = /^(\[[^\]]*\]|[^:]+):(\d+)$/.exec(host.toLowerCase());
  if (!match || !LOOPBACK_NAMES.has(match[1]) || Number(match[2]) !== port) return undefined;
  return `http://${match[1]}:${match[2]}`;
}

function originOfUrl(text: string): string | undefined {
  try {
    return new URL(text).origin;
  } catch {
    return undefined;
  }
}

/** Why a post may not change anything here, or undefined when it came from one of our pages. */
export function foreignPostProblem(headers: IncomingHttpHeaders, port: number): string | undefined {
  const own = ownOrigin(headers.host, port);
  if (own === undefined) return 'This address is not the Wrenlow service on this computer.';
  const contentType = (headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (contentType !== 'application/x-www-form-urlencoded')
    return 'Only the forms of these pages can make changes here.';
  const origin = headers.origin;
  if (origin !== undefined)
    return origin === own ? undefined : 'Changes can only be made from the pages of this service.';
  const referer = headers.referer;
  if (referer !== undefined && originOfUrl(referer) === own) return undefined;
  return 'Changes can only be made from the pages of this service.';
}

const TOKEN_LIFETIME_MS = 8 * 60 * 60 * 1000;

/**
 * Form tokens: the time a page was rendered and a keyed digest of that time and the page's
 * purpose. The key lives only in this process, so tokens die with it; a token is good for its
 * own purpose only and for a working day.
 */
export class FormTokens {
  constructor(
    private readonly key: Buffer = randomBytes(32),
    private readonly now: () => number = Date.now,
    private readonly lifetimeMs = TOKEN_LIFETIME_MS,
  ) {}

  private digest(purpose: string, issuedAt: string): Buffer {
    return createHmac('sha256', this.key).update(`${purpose}\n${issuedAt}`).digest();
  }

  issue(purpose: string): string {
    const issuedAt = String(this.now());
    return `${issuedAt}.${this.digest(purpose, issuedAt).toString('base64url')}`;
  }

  isValid(token: string | null | undefined, purpose: string): boolean {
    const match = typeof token === 'string' ? /^(\d{1,15})\.([A-Za-z0-9_-]{43})$/.exec(token) : null;
    if (!match) return false;
    const age = this.now() - Number(match[1]);
    if (age < 0 || age > this.lifetimeMs) return false;
    return timingSafeEqual(Buffer.from(match[2], 'base64url'), this.digest(purpose, match[1]));
  }
}
