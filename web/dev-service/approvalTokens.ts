/**
 * The approval page's form token: an HMAC, under a key that lives only in this process, of the
 * pairing the page shows and the time it was shown. The approval accepts exactly the pairing its
 * page named, for a short while, and nothing needs to be kept between the page and the approval.
 */
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { PAIRING_FIELDS, type PairingRequest } from './pairingRequest';

export const APPROVAL_PAGE_LIFETIME_MS = 15 * 60 * 1000;

export type TokenCheck = 'valid' | 'expired' | 'invalid';

export class ApprovalTokens {
  private readonly key = randomBytes(32);

  constructor(
    private readonly lifetimeMs = APPROVAL_PAGE_LIFETIME_MS,
    private readonly now: () => number = Date.now,
  ) {}

  issue(request: PairingRequest): string {
    const issuedAt = this.now();
    return `${issuedAt}.${this.mac(issuedAt, request)}`;
  }

  check(request: PairingRequest, token: string): TokenCheck {
    const match = /^(\d{1,15})\.([A-Za-z0-9_-]{43})$/.exec(token);
    if (!match) return 'invalid';
    const issuedAt = Number(match[1]);
    const expected = Buffer.from(this.mac(issuedAt, request));
    const given = Buffer.from(match[2]);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return 'invalid';
    const age = this.now() - issuedAt;
    return age >= 0 && age <= this.lifetimeMs ? 'valid' : 'expired';
  }

  private mac(issuedAt: number, request: PairingRequest): string {
    const signed = JSON.stringify([issuedAt, ...PAIRING_FIELDS.map((name) => request[name])]);
    return createHmac('sha256', this.key).update(signed, 'utf8').digest('base64url');
  }
}
