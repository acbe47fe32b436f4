/** The account operations on the web service: bootstrap, Control Sets, calibrations, usage. */
import type { ControlSet } from '../controls/controlSet';
import { isProtocolSupported } from './protocol';
import { serviceRequest } from './serviceRequest';
import {
  ServiceErrorCode,
  type AccountCalibration,
  type BootstrapData,
  type CalibrationUpload,
  type UsageReport,
} from './serviceTypes';

const CALIBRATIONS_PATH = '/api/controller/calibrations';

/** The account's data; UPDATE_REQUIRED when the service's protocol is not one this client speaks. */
export async function fetchBootstrap(): Promise<BootstrapData> {
  const answer = await serviceRequest<BootstrapData | null>('/api/controller/bootstrap');
  if (!isProtocolSupported(answer?.protocol)) throw new Error(ServiceErrorCode.UpdateRequired);
  return answer as BootstrapData;
}

/** Saves the whole Control Set, keys this program does not interpret included. */
export function saveControlSet(set: ControlSet): Promise<{ profile: ControlSet }> {
  return serviceRequest(`/api/controller/profiles/${encodeURIComponent(set.id)}`, {
    method: 'PUT',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(set),
  });
}

/** Shown when an upload succeeded but its answer lacks the saved calibration the page goes on with. */
export const UPLOAD_ANSWER_UNREADABLE_TEXT = 'The Wrenlow server’s answer to the calibration upload could not be read.';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Answers the saved account calibration. The page goes on with its `id` (the selected account
 * calibration) and its `calibration` (the record, repaired by the caller), so an answer without a
 * usable `calibration` entry and id fails here with a clear text rather than later with a
 * property error.
 */
export async function createAccountCalibration(
  upload: CalibrationUpload,
): Promise<{ calibration: AccountCalibration }> {
  // Built afresh so the keys go out in the service's order and an absent profileId stays absent.
  const body: CalibrationUpload = {
    ...(upload.profileId !== undefined ? { profileId: upload.profileId } : {}),
    cameraKey: upload.cameraKey,
    cameraLabel: upload.cameraLabel,
    facingMode: upload.facingMode,
    name: upload.name,
    calibration: upload.calibration,
  };
  const answer = await serviceRequest<unknown>(CALIBRATIONS_PATH, { method: 'POST', body: JSON.stringify(body) });
  const saved = isRecord(answer) ? answer.calibration : undefined;
  if (!isRecord(saved) || typeof saved.id !== 'string' || saved.id === '')
    throw new Error(UPLOAD_ANSWER_UNREADABLE_TEXT);
  return answer as { calibration: AccountCalibration };
}

export async function renameAccountCalibration(id: string, name: string): Promise<void> {
  await serviceRequest(CALIBRATIONS_PATH, { method: 'PATCH', body: JSON.stringify({ id, name }) });
}

export async function deleteAccountCalibration(id: string): Promise<void> {
  await serviceRequest(`${CALIBRATIONS_PATH}?id=${encodeURIComponent(id)}`, { method: 'DELETE' });
}

/** Best effort: a usage count that cannot be delivered is dropped, and callers need not wait. */
export async function reportUsage(report: UsageReport): Promise<void> {
  try {
    await serviceRequest('/api/controller/usage', { method: 'POST', body: JSON.stringify(report) });
  } catch {
    // Usage counts never interrupt the user.
  }
}

// The rest of the client's surface, so callers can import everything from this one module.
export { base64Url } from './base64Url';
export { openAccountPage, openExternalUrl } from './links';
export { isProtocolSupported } from './protocol';
export { SERVICE_BASE_URL, SERVICE_PROTOCOL_VERSION } from './serviceConfig';
export {
  clearControllerToken,
  readControllerToken,
  SERVICE_REQUEST_TIMEOUT_MS,
  serviceRequest,
  serviceTimeoutText,
  type ServiceRequestOptions,
} from './serviceRequest';
export * from './serviceTypes';
