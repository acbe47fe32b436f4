import { describe, expect, it } from 'vitest';
import { ApprovalTokens } from './approvalTokens';
import type { PairingRequest } from './pairingRequest';

const PAIRING: PairingRequest = {
  pairingId: 'p-1',
  challenge: 'c'.repeat(43),
  installationId: 'install-1',
  deviceName: 'Desk',
  appVersion: '1.0.9',
  devicePlatform: 'LINUX',
};

describe('approval tokens', () => {
  it('hold for the page lifetime only', () => {
    let now = 1_000_000;
    const tokens = new ApprovalTokens(60_000, () => now);
    const token = tokens.issue(PAIRING);
    now += 60_000;
    expect(tokens.check(PAIRING, token)).toBe('valid');
    now += 1;
    expect(tokens.check(PAIRING, token)).toBe('expired');
  });

  it.each<[string, (token: string) => [PairingRequest, string]]>([
    ['another field', (token) => [{ ...PAIRING, challenge: 'd'.repeat(43) }, token]],
    ['a moved issue time', (token) => [PAIRING, token.replace(/^\d+/, (t) => String(Number(t) + 1))]],
    ["another service's key", () => [PAIRING, new ApprovalTokens().issue(PAIRING)]],
    ['text that is no token', () => [PAIRING, 'nonsense']],
  ])('do not hold for %s', (_name, change) => {
    const tokens = new ApprovalTokens();
    const [pairing, token] = change(tokens.issue(PAIRING));
    expect(tokens.check(pairing, token)).toBe('invalid');
  });
});
