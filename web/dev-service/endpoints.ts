/**
 * The web service's controller API as the stand-in answers it. Each handler gets the account,
 * the parsed request and (except for the pairing exchange) the device its bearer token names.
 */
import { randomUUID } from 'node:crypto';
import type { ControlSet } from '../controls/controlSet';
import type { AccountCalibration, BootstrapData } from '../service/serviceTypes';
import type { AccountState, Device } from './accountState';
import { failure, json, noContent, type Answer } from './answers';

export const ENDPOINT_NAMES = [
  'bootstrap',
  'pairingExchange',
  'saveControlSet',
  'createCalibration',
  'renameCalibration',
  'deleteCalibration',
  'usage',
] as const;

export type EndpointName = (typeof ENDPOINT_NAMES)[number];

export interface ApiRequest {
  /** Path parameter (the Control Set id), already percent-decoded. */
  param?: string;
  query: URLSearchParams;
  body: unknown;
}

interface Route {
  name: EndpointName;
  method: string;
  /** Matches the raw (still encoded) path; the capture is the encoded parameter. */
  pattern: RegExp;
  bearer: boolean;
  handle(state: AccountState, request: ApiRequest, device: Device | undefined): Answer;
}

const QUALITIES = new Set(['UNRATED', 'FAIR', 'GOOD', 'EXCELLENT']);
export const SERVICE_PROTOCOL = { version: 1, minSupported: 1 };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

function bootstrap(state: AccountState, _request: ApiRequest, device: Device | undefined): Answer {
  const [profile] = state.controlSets;
  const answer: BootstrapData & { device: { id: string; name: string } } = {
    protocol: SERVICE_PROTOCOL,
    account: state.account,
    device: { id: device?.id ?? '', name: device?.name ?? '' },
    profile,
    profiles: state.controlSets,
    calibrations: state.calibrations,
    gestures: state.gestures,
  };
  return json(200, answer);
}

function pairingExchange(state: AccountState, request: ApiRequest): Answer {
  const body = request.body;
  if (!isObject(body) || !nonEmptyText(body.pairingId) || !nonEmptyText(body.verifier)) {
    return failure(400, 'pairingId and verifier are required.');
  }
  const outcome = state.exchange(body.pairingId, body.verifier);
  if (outcome.kind === 'pending') return { status: 404 };
  if (outcome.kind === 'mismatch') return failure(400, 'PAIRING_VERIFIER_MISMATCH');
  return json(200, { token: outcome.token });
}

function controlSetProblem(set: Record<string, unknown>, id: string): string | undefined {
  if (set.id !== id) return 'The Control Set id does not match the address.';
  if (typeof set.name !== 'string') return 'A Control Set needs a name.';
  if (!Array.isArray(set.bindings) || !set.bindings.every(isObject)) return 'bindings must be a list of objects.';
  if (!Array.isArray(set.layouts) || !set.layouts.every(isObject)) return 'layouts must be a list of objects.';
  return undefined;
}

/**
 * Replaces the account's Control Set `id` with `body`: the one way a Control Set is changed,
 * whether the program sends it or the Control Sets page does.
 */
export function storeControlSet(state: AccountState, id: string, body: unknown): Answer {
  const index = state.controlSets.findIndex((set) => set.id === id);
  if (index < 0) return failure(404, 'Control Set not found.');
  if (!isObject(body)) return failure(400, 'The body must be a Control Set object.');
  const problem = controlSetProblem(body, id);
  if (problem) return failure(400, problem);
  // Stored exactly as sent: keys the stand-in does not know are kept, as the real service does.
  const saved = structuredClone(body) as ControlSet;
  state.controlSets[index] = saved;
  return json(200, { profile: saved });
}

function saveControlSet(state: AccountState, request: ApiRequest): Answer {
  return storeControlSet(state, request.param ?? '', request.body);
}

function createCalibration(state: AccountState, request: ApiRequest, device: Device | undefined): Answer {
  const body = request.body;
  if (!isObject(body)) return failure(400, 'The body must be a calibration upload.');
  const { profileId, cameraKey, cameraLabel, facingMode, name, calibration } = body;
  if (!nonEmptyText(cameraKey)) return failure(400, 'cameraKey is required.');
  if (typeof cameraLabel !== 'string' || typeof facingMode !== 'string' || !nonEmptyText(name)) {
    return failure(400, 'cameraLabel, facingMode and name are required.');
  }
  if (!isObject(calibration)) return failure(400, 'calibration must be an object.');
  if (profileId !== undefined && typeof profileId !== 'string') return failure(400, 'profileId must be a text.');

  // An upload naming one of this device's calibrations replaces it; anything else is a new one.
  const replaced = state.calibrations.findIndex((c) => c.id === profileId && c.deviceId === device?.id);
  const id = replaced >= 0 ? state.calibrations[replaced].id : `cal_${randomUUID()}`;
  const now = new Date().toISOString();
  const quality =
    typeof calibration.quality === 'string' && QUALITIES.has(calibration.quality) ? calibration.quality : 'UNRATED';
  const saved = {
    id,
    name: name.trim(),
    cameraKey,
    cameraLabel,
    deviceId: device?.id ?? '',
    deviceName: device?.name ?? '',
    quality,
    completedAt: typeof calibration.completedAt === 'string' ? calibration.completedAt : now,
    // The account's copy names itself, so a device that takes it over knows where it came from.
    calibration: { ...calibration, accountProfileId: id, accountSyncedAt: now },
  } as AccountCalibration;
  if (replaced >= 0) state.calibrations[replaced] = saved;
  else state.calibrations.push(saved);
  return json(200, { calibration: saved });
}

function renameCalibration(state: AccountState, request: ApiRequest): Answer {
  const body = request.body;
  if (!isObject(body) || !nonEmptyText(body.id)) return failure(400, 'id is required.');
  if (!nonEmptyText(body.name)) return failure(400, 'Give the calibration a name.');
  const found = state.calibrations.find((c) => c.id === body.id);
  if (!found) return failure(404, 'Calibration not found.');
  found.name = body.name.trim();
  return json(200, { calibration: found });
}

function deleteCalibration(state: AccountState, request: ApiRequest): Answer {
  const id = request.query.get('id');
  if (!id) return failure(400, 'id is required.');
  const index = state.calibrations.findIndex((c) => c.id === id);
  if (index < 0) return failure(404, 'Calibration not found.');
  state.calibrations.splice(index, 1);
  return noContent();
}

const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;

function usage(state: AccountState, request: ApiRequest): Answer {
  const body = request.body;
  if (!isObject(body)) return failure(400, 'The body must be a usage report.');
  const isStart = body.sessions === 1 && body.deviceStarts === 1;
  const isStop = isCount(body.activeSeconds) && body.activeSeconds >= 1 && isCount(body.gestureTriggers);
  if (isStart === isStop) return failure(400, 'A usage report is either a start or a stop.');
  if (isStart) {
    state.usage.sessions += 1;
    state.usage.deviceStarts += 1;
    state.usage.reports.push({ sessions: 1, deviceStarts: 1 });
  } else {
    state.usage.activeSeconds += body.activeSeconds as number;
    state.usage.gestureTriggers += body.gestureTriggers as number;
    state.usage.reports.push({
      activeSeconds: body.activeSeconds as number,
      gestureTriggers: body.gestureTriggers as number,
    });
  }
  return noContent();
}

const ROUTES: readonly Route[] = [
  { name: 'bootstrap', method: 'GET', pattern: /^\/api\/controller\/bootstrap$/, bearer: true, handle: bootstrap },
  {
    name: 'pairingExchange',
    method: 'POST',
    pattern: /^\/api\/controller\/pairing\/exchange$/,
    bearer: false,
    handle: pairingExchange,
  },
  {
    name: 'saveControlSet',
    method: 'PUT',
    pattern: /^\/api\/controller\/profiles\/([^/]+)$/,
    bearer: true,
    handle: saveControlSet,
  },
  {
    name: 'createCalibration',
    method: 'POST',
    pattern: /^\/api\/controller\/calibrations$/,
    bearer: true,
    handle: createCalibration,
  },
  {
    name: 'renameCalibration',
    method: 'PATCH',
    pattern: /^\/api\/controller\/calibrations$/,
    bearer: true,
    handle: renameCalibration,
  },
  {
    name: 'deleteCalibration',
    method: 'DELETE',
    pattern: /^\/api\/controller\/calibrations$/,
    bearer: true,
    handle: deleteCalibration,
  },
  { name: 'usage', method: 'POST', pattern: /^\/api\/controller\/usage$/, bearer: true, handle: usage },
];

export type RouteMatch =
  | { kind: 'route'; route: Route; rawParam: string | undefined }
  | { kind: 'wrongMethod'; allowed: string[] }
  | { kind: 'none' };

export function matchRoute(method: string, pathname: string): RouteMatch {
  const onPath = ROUTES.filter((route) => route.pattern.test(pathname));
  if (onPath.length === 0) return { kind: 'none' };
  const route = onPath.find((candidate) => candidate.method === method);
  if (!route) return { kind: 'wrongMethod', allowed: onPath.map((candidate) => candidate.method) };
  return { kind: 'route', route, rawParam: route.pattern.exec(pathname)?.[1] };
}

export const API_METHODS = [...new Set(ROUTES.map((route) => route.method))];
