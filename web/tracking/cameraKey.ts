/**
 * The stable key under which a camera's calibration is stored: derived from the device
 * identifier and the label only, so the same camera gets the same key in every session.
 */

const KEY_PREFIX = 'cam_';
const SHA_KEY_CHARACTERS = 32;
const FNV_OFFSET_BASIS = 2166136261;
const FNV_PRIME = 16777619;

/** The digest part of the browser's crypto that the key needs. */
export type DigestFacility = Pick<SubtleCrypto, 'digest'>;

/** 32-bit FNV-1a over the UTF-16 code units (not the bytes) of `text`, as 8 lower-case hex digits. */
export function fnv1a32Hex(text: string): string {
  let hash = FNV_OFFSET_BASIS;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    // Math.imul keeps the product exact modulo 2^32; a plain * loses low bits past 2^53.
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/**
 * "cam_" and 32 base64url characters of the SHA-256 of "deviceId|label"; where the page has no
 * digest facility (an insecure context), "cam_" and the FNV-1a hash in 8 hex digits.
 */
export async function computeCameraKey(
  deviceId: string,
  label = 'Camera',
  subtle: DigestFacility | null | undefined = globalThis.crypto?.subtle,
): Promise<string> {
  const source = `${deviceId || 'unknown'}|${label || 'Camera'}`;
  if (!subtle?.digest) return KEY_PREFIX + fnv1a32Hex(source);
  const digest = await subtle.digest('SHA-256', new TextEncoder().encode(source));
  return KEY_PREFIX + base64Url(new Uint8Array(digest)).slice(0, SHA_KEY_CHARACTERS);
}
