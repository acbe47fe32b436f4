/** Where the web service lives and which protocol this client speaks. */

/** Removes one trailing "/" so that paths starting with "/" can be appended. */
export function withoutTrailingSlash(address: string): string {
  return address.endsWith('/') ? address.slice(0, -1) : address;
}

/** The web service's base address (scheme, host, optional port), fixed at build time. */
export const SERVICE_BASE_URL: string = withoutTrailingSlash(import.meta.env.VITE_SERVICE_BASE_URL ?? '');

export const SERVICE_PROTOCOL_VERSION = 1;
