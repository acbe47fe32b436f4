/** The build's settings the stand-in must agree with: the token prefix and its own address. */
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export interface StandInSettings {
  /** Prefix every controller token carries; the host refuses tokens without it. */
  controllerTokenPrefix: string;
  /** Where the stand-in listens by default (the origin the page's security policy allows). */
  developmentServiceOrigin: string;
  /** Origin of the page's development server, allowed by default to call the stand-in. */
  developmentServerOrigin: string | undefined;
}

const SETTINGS_PATH = fileURLToPath(new URL('../../config/build-settings.json', import.meta.url));

function requireText(settings: Record<string, unknown>, key: string): string {
  const value = settings[key];
  if (typeof value !== 'string' || value === '') throw new Error(`${SETTINGS_PATH}: "${key}" must be a non-empty text`);
  return value;
}

export function readBuildSettings(path = SETTINGS_PATH): StandInSettings {
  const settings = JSON.parse(readFileSync(path, 'utf8')) as Record<string, unknown>;
  const serverUrl = settings.developmentServerUrl;
  return {
    controllerTokenPrefix: requireText(settings, 'controllerTokenPrefix'),
    developmentServiceOrigin: requireText(settings, 'developmentServiceOrigin'),
    developmentServerOrigin: typeof serverUrl === 'string' && serverUrl !== '' ? new URL(serverUrl).origin : undefined,
  };
}
