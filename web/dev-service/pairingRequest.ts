/**
 * What a pairing link asks the account to approve: the program's pairing id and S256 challenge and
 * how the computer names itself. Every field is bounded, since the link comes from anywhere.
 */
export interface PairingRequest {
  pairingId: string;
  challenge: string;
  installationId: string;
  deviceName: string;
  appVersion: string;
  devicePlatform: string;
}

export const PAIRING_FIELDS = [
  'pairingId',
  'challenge',
  'installationId',
  'deviceName',
  'appVersion',
  'devicePlatform',
] as const;

const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;
/** Longest accepted value per field (characters). A host name is at most 64. */
const LONGEST: Record<(typeof PAIRING_FIELDS)[number], number> = {
  pairingId: 128,
  challenge: 43,
  installationId: 128,
  deviceName: 120,
  appVersion: 40,
  devicePlatform: 16,
};
const DEFAULTS: Partial<Record<(typeof PAIRING_FIELDS)[number], string>> = {
  installationId: '',
  deviceName: 'Desktop computer',
  appVersion: '',
  devicePlatform: 'LINUX',
};
// Control characters have no place in any of them (and would only serve to confuse the page).
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f]/;

export type PairingRequestResult = { ok: true; request: PairingRequest } | { ok: false; problem: string };

/** The request a link's query (or the approval form) carries, or what is wrong with it. */
export function pairingRequestOf(fields: { get(name: string): string | null | undefined }): PairingRequestResult {
  const request = {} as PairingRequest;
  for (const name of PAIRING_FIELDS) {
    const text = fields.get(name) ?? DEFAULTS[name] ?? '';
    if (text === '' && DEFAULTS[name] === undefined) return { ok: false, problem: `${name} is missing.` };
    if (text.length > LONGEST[name])
      return { ok: false, problem: `${name} is longer than ${LONGEST[name]} characters.` };
    if (CONTROL_CHARACTERS.test(text)) return { ok: false, problem: `${name} holds control characters.` };
    request[name] = text;
  }
  if (!CHALLENGE.test(request.challenge)) return { ok: false, problem: 'challenge is not an S256 challenge.' };
  return { ok: true, request };
}
