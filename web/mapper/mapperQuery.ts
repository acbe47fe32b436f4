/**
 * The screen mapper's page address. The target's application name is text from another program,
 * so every value travels form-encoded through URLSearchParams: "&", "#", "=" or "%" in a name stay
 * part of that name and can neither end it nor add parameters.
 */

export interface MapperQuery {
  /** Id of the controller's active Control Set; empty when missing. */
  profileId: string;
  /** The target's application name; "Focused app" when missing or empty. */
  appName: string;
  /** The target's identifier; the application name when missing or empty. */
  targetIdentifier: string;
}

export const FOCUSED_APP_FALLBACK = 'Focused app';

/** The query of the mapper's page, without the leading "?". */
export function buildMapperQuery(profileId: string, appName: string): string {
  return new URLSearchParams({ mapper: '1', profileId, appName, targetIdentifier: appName }).toString();
}

/** The page address of the mapper window: the start page with its query. */
export function mapperPageUrl(profileId: string, appName: string): string {
  return `/?${buildMapperQuery(profileId, appName)}`;
}

/** True when the page address selects the screen mapper: `mapper` exactly "1". */
export function isMapperPage(search: string): boolean {
  return new URLSearchParams(search).get('mapper') === '1';
}

export function readMapperQuery(search: string): MapperQuery {
  const params = new URLSearchParams(search);
  const appName = params.get('appName') || FOCUSED_APP_FALLBACK;
  return {
    profileId: params.get('profileId') ?? '',
    appName,
    targetIdentifier: params.get('targetIdentifier') || appName,
  };
}
