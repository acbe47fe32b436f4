/**
 * The stand-in's account: paired devices and their tokens, approved pairings waiting for their exchange, Control
 * Sets, account calibrations and usage totals. `toStored` and `fromStored` give its saved form
 * (stateFile.ts keeps it on disk); tokens are kept only as their SHA-256 digests.
 */
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import type { ControlSet } from '../controls/controlSet';
import type { AccountCalibration, ServiceGesture } from '../service/serviceTypes';
import type { PairingRequest } from './pairingRequest';
import { SEED_ACCOUNT, seedControlSets, seedGestures } from './seed';

export interface Device {
  id: string;
  installationId: string;
  name: string;
  platform: string;
  appVersion: string;
}

/** A pairing the user approved, waiting for the program's exchange. */
export interface PendingPairing extends PairingRequest {
  approved: boolean;
}

/** Approved pairings nobody exchanged are dropped oldest first beyond this many. */
export const MAX_APPROVED_PAIRINGS = 16;

export interface UsageTotals {
  sessions: number;
  deviceStarts: number;
  activeSeconds: number;
  gestureTriggers: number;
  reports: Array<Record<string, number>>;
}

/** The S256 challenge of a verifier: base64url of its SHA-256 digest, without padding. */
export function challengeOf(verifier: string): string {
  return createHash('sha256').update(verifier, 'utf8').digest('base64url');
}

function tokenDigest(token: string): string {
  return createHash('sha256').update(token, 'utf8').digest('hex');
}

/** The account as it is saved: plain JSON, tokens as digests only. */
export interface StoredAccount {
  version: 1;
  account: { email?: string; name?: string };
  gestures: ServiceGesture[];
  controlSets: ControlSet[];
  calibrations: AccountCalibration[];
  usage: UsageTotals;
  devices: Device[];
  pairings: PendingPairing[];
  /** SHA-256 (hex) of each token -> the device id it belongs to. */
  tokenDigests: Record<string, string>;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;

function requireList<T>(stored: Record<string, unknown>, key: string, isEntry: (value: unknown) => boolean): T[] {
  const value = stored[key];
  if (!Array.isArray(value) || !value.every(isEntry)) throw new Error(`"${key}" is not a list of the expected entries`);
  return value as T[];
}

const isDevice = (value: unknown): boolean =>
  isRecord(value) && ['id', 'installationId', 'name', 'platform', 'appVersion'].every((key) => isText(value[key]));
const isPairing = (value: unknown): boolean =>
  isRecord(value) &&
  ['pairingId', 'challenge', 'installationId', 'deviceName', 'appVersion', 'devicePlatform'].every((key) =>
    isText(value[key]),
  ) &&
  typeof value.approved === 'boolean';
const isUsage = (value: unknown): value is UsageTotals =>
  isRecord(value) &&
  isCount(value.sessions) &&
  isCount(value.deviceStarts) &&
  isCount(value.activeSeconds) &&
  isCount(value.gestureTriggers) &&
  Array.isArray(value.reports);

export type ExchangeOutcome =
  { kind: 'pending' } | { kind: 'mismatch' } | { kind: 'paired'; token: string; device: Device };

export class AccountState {
  account: { email?: string; name?: string } = { ...SEED_ACCOUNT };
  gestures: ServiceGesture[] = seedGestures();
  controlSets: ControlSet[] = seedControlSets();
  calibrations: AccountCalibration[] = [];
  usage: UsageTotals = { sessions: 0, deviceStarts: 0, activeSeconds: 0, gestureTriggers: 0, reports: [] };
  readonly devices = new Map<string, Device>();
  readonly pairings = new Map<string, PendingPairing>();
  /** Token digest -> device id: the tokens themselves are handed out and never kept. */
  private readonly tokens = new Map<string, string>();

  constructor(private readonly tokenPrefix: string) {}

  /** The saved form of the whole account. */
  toStored(): StoredAccount {
    return {
      version: 1,
      account: this.account,
      gestures: this.gestures,
      controlSets: this.controlSets,
      calibrations: this.calibrations,
      usage: this.usage,
      devices: [...this.devices.values()],
      pairings: [...this.pairings.values()],
      tokenDigests: Object.fromEntries(this.tokens),
    };
  }

  /** The account from its saved form; throws, naming the fault, when the form is not one. */
  static fromStored(tokenPrefix: string, stored: unknown): AccountState {
    if (!isRecord(stored)) throw new Error('it does not hold an account object');
    if (stored.version !== 1) throw new Error(`its version ${JSON.stringify(stored.version)} is not 1`);
    if (!isRecord(stored.account)) throw new Error('"account" is not an object');
    if (!isUsage(stored.usage)) throw new Error('"usage" is not a set of usage totals');
    const tokenDigests = stored.tokenDigests;
    if (!isRecord(tokenDigests) || !Object.values(tokenDigests).every(isText))
      throw new Error('"tokenDigests" is not a map of device ids');
    const state = new AccountState(tokenPrefix);
    state.account = stored.account as StoredAccount['account'];
    state.gestures = requireList(stored, 'gestures', isRecord);
    state.controlSets = requireList(stored, 'controlSets', (set) => isRecord(set) && isText(set.id));
    state.calibrations = requireList(stored, 'calibrations', (c) => isRecord(c) && isText(c.id));
    state.usage = stored.usage;
    for (const device of requireList<Device>(stored, 'devices', isDevice)) state.devices.set(device.id, device);
    // Earlier files also kept pairings that were only shown; only approved ones mean anything.
    for (const pairing of requireList<PendingPairing>(stored, 'pairings', isPairing)) {
      if (pairing.approved) state.pairings.set(pairing.pairingId, pairing);
    }
    for (const [digest, deviceId] of Object.entries(tokenDigests)) state.tokens.set(digest, deviceId as string);
    return state;
  }

  /** The device a bearer token belongs to, or undefined for an unknown or revoked token. */
  deviceForToken(token: string): Device | undefined {
    const deviceId = this.tokens.get(tokenDigest(token));
    return deviceId === undefined ? undefined : this.devices.get(deviceId);
  }

  /** Forgets a paired computer and every token it holds, so its next request is refused. */
  removeDevice(deviceId: string): Device | undefined {
    const device = this.devices.get(deviceId);
    if (!device) return undefined;
    this.devices.delete(deviceId);
    for (const [digest, owner] of this.tokens) if (owner === deviceId) this.tokens.delete(digest);
    return device;
  }

  revokeToken(token: string): boolean {
    return this.tokens.delete(tokenDigest(token));
  }

  /** A new token for the installation's device; the same installation keeps its device id. */
  issueToken(
    installationId: string = randomUUID(),
    details: Partial<Omit<Device, 'id' | 'installationId'>> = {},
  ): string {
    const device = this.deviceFor(installationId, details);
    const token = `${this.tokenPrefix}${randomBytes(32).toString('base64url')}`;
    this.tokens.set(tokenDigest(token), device.id);
    return token;
  }

  private deviceFor(installationId: string, details: Partial<Omit<Device, 'id' | 'installationId'>>): Device {
    const known = [...this.devices.values()].find((device) => device.installationId === installationId);
    const device: Device = {
      id: known?.id ?? `device_${randomUUID()}`,
      installationId,
      name: details.name ?? known?.name ?? 'Desktop computer',
      platform: details.platform ?? known?.platform ?? 'LINUX',
      appVersion: details.appVersion ?? known?.appVersion ?? '',
    };
    this.devices.set(device.id, device);
    return device;
  }

  /**
   * The user's approval of a pairing: the program's exchange may now take its token. Approving the
   * same pairing id again replaces the earlier approval.
   */
  approvePairing(request: PairingRequest): PendingPairing {
    const approved = { ...request, approved: true };
    this.pairings.delete(request.pairingId);
    this.pairings.set(request.pairingId, approved);
    for (const oldest of this.pairings.keys()) {
      if (this.pairings.size <= MAX_APPROVED_PAIRINGS) break;
      this.pairings.delete(oldest);
    }
    return approved;
  }

  /**
   * The exchange: nothing until the pairing is approved, then a token once the verifier matches
   * the challenge the approval page received. A pairing hands out one token only.
   */
  exchange(pairingId: string, verifier: string): ExchangeOutcome {
    const pairing = this.pairings.get(pairingId);
    if (!pairing || !pairing.approved) return { kind: 'pending' };
    if (challengeOf(verifier) !== pairing.challenge) return { kind: 'mismatch' };
    this.pairings.delete(pairingId);
    const token = this.issueToken(pairing.installationId, {
      name: pairing.deviceName,
      platform: pairing.devicePlatform,
      appVersion: pairing.appVersion,
    });
    const device = this.deviceForToken(token) as Device;
    return { kind: 'paired', token, device };
  }
}
