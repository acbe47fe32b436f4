/** Account data for controller tests: an account with two Control Sets unless told otherwise. */
import { controlSet } from '../../controls/testing/fixtures';
import type { AccountCalibration, BootstrapData } from '../../service/serviceTypes';

export function bootstrapData(overrides: Partial<BootstrapData> = {}): BootstrapData {
  const first = { ...controlSet([], [], 'set-a'), name: 'Flashcards' };
  const second = { ...controlSet([], [], 'set-b'), name: 'Reading' };
  return {
    protocol: { version: 1, minSupported: 1 },
    account: { email: 'ada@example.test', name: 'Ada' },
    device: { id: 'device-1' },
    profile: first,
    profiles: [first, second],
    calibrations: [],
    gestures: [],
    ...overrides,
  };
}

export function accountCalibration(id: string, overrides: Partial<AccountCalibration> = {}): AccountCalibration {
  return {
    id,
    name: `${id} calibration`,
    cameraKey: 'camera-key',
    cameraLabel: 'Camera',
    deviceId: 'device-1',
    deviceName: 'Computer · Wrenlow',
    quality: 'GOOD',
    completedAt: '2026-01-01T00:00:00.000Z',
    calibration: {} as AccountCalibration['calibration'],
    ...overrides,
  };
}
