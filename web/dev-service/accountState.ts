/**
 * The stand-in's in-memory account: paired devices and their tokens, pairings waiting for
 * approval, Control Sets, account calibrations and usage totals. Nothing is written to disk.
 */
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import type { ControlSet } from '../controls/controlSet';
import type { AccountCalibration, ServiceGesture } from '../service/serviceTypes';
import { SEED_ACCOUNT, seedControlSets, seedGestures } from './seed';

export interface Device {
  id: string;
  installationId: string;
  name: string;
  platform: string;
  appVersion: string;
}

export interface PendingPairing {
  pairingId: string;
  challenge: string;
  installationId: string;
  deviceName: string;
  appVersion: string;
  devicePlatform: string;
  approved: boolean;
}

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

export type ExchangeOutcome =
  | { kind: 'pending' }
  | { kind: 'mismatch' }
  | { kind: 'paired'; token: string; device: Device };

export class AccountState {
  account: { email?: string; name?: string } = { ...SEED_ACCOUNT };
  gestures: ServiceGesture[] = seedGestures();
  controlSets: ControlSet[] = seedControlSets();
  calibrations: AccountCalibration[] = [];
  usage: UsageTotals = { sessions: 0, deviceStarts: 0, activeSeconds: 0, gestureTriggers: 0, reports: [] };
  readonly devices = new Map<string, Device>();
  readonly pairings = new Map<string, PendingPairing>();
  /** Token -> device id. */
  private readonly tokens = new Map<string, string>();

  constructor(private readonly tokenPrefix: string) {}

  /** The device a bearer token belongs to, or undefined for an unknown or revoked token. */
  deviceForToken(token: string): Device | undefined {
    const deviceId = this.tokens.get(token);
    return deviceId === undefined ? undefined : this.devices.get(deviceId);
  }

  revokeToken(token: string): boolean {
    return this.tokens.delete(token);
  }

  /** A new token for the installation's device; the same installation keeps its device id. */
  issueToken(installationId: string = randomUUID(), details: Partial<Omit<Device, 'id' | 'installationId'>> = {}): string {
    const device = this.deviceFor(installationId, details);
    const token = `${this.tokenPrefix}${randomBytes(32).toString('base64url')}`;
    this.tokens.set(token, device.id);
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

  /** Records the approval page's visit; a repeated visit with the same pairing id replaces it. */
  startPairing(pairing: Omit<PendingPairing, 'approved'>): PendingPairing {
    const pending = { ...pairing, approved: false };
    this.pairings.set(pairing.pairingId, pending);
    return pending;
  }

  approvePairing(pairingId: string): boolean {
    const pairing = this.pairings.get(pairingId);
    if (!pairing) return false;
    pairing.approved = true;
    return true;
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
