/**
 * The fixed steps and texts of starting, running and stopping control: the start overlay's
 * progress table, the status lines, the start button and the card heading, the texts of a camera
 * without a calibration, and the usage report's running time.
 */
import { CALIBRATION_REQUIRED_PREFIX } from '../../service/serviceTypes';
import type { StartupProgress, TrackingCheck, TrackingMode } from './state';

/** The overlay's steps; calibration uses OPENING_CAMERA to ENGINE_READY of `openTracking` too. */
export const START_STEPS = {
  CHECKING_ACCOUNT: { progress: 8, label: 'Checking your account…' },
  ACCOUNT_READY: { progress: 18, label: 'Account ready' },
  OPENING_CAMERA: { progress: 24, label: 'Opening camera…' },
  CAMERA_READY: { progress: 48, label: 'Camera ready' },
  LOADING_ENGINE: { progress: 70, label: 'Loading tracking engine…' },
  ENGINE_READY: { progress: 90, label: 'Tracking engine ready' },
  STARTING_CONTROLS: { progress: 96, label: 'Starting controls…' },
  READY: { progress: 100, label: 'Wrenlow ready' },
} as const satisfies Record<string, { progress: number; label: string }>;

export type StartStep = keyof typeof START_STEPS;

/** After the last step the start overlay (of control and of calibration) stays this long, so the user sees it reach 100. */
export const OVERLAY_HIDE_DELAY_MS = 220;

export function startupProgress(mode: TrackingMode, step: StartStep): StartupProgress {
  return { mode, ...START_STEPS[step] };
}

export const STATUS_TEXTS = {
  cameraRequested: 'Requesting camera permission…',
  cameraOpen: 'Camera connected — loading advanced MediaPipe tracking…',
  engineLoaded: 'Tracking engine loaded — finding your face…',
  controlOn: 'Wrenlow ON — finding your face…',
  controlOnCompact:
    'Wrenlow ON — switch to the app you want to control. The compact window will not take keyboard focus.',
  paused: 'Wrenlow paused — camera off',
  trackingError: 'Tracking stopped — camera off',
  stopped: 'Camera off',
  centring: 'Look straight — centering',
  trackingReady: 'Tracking ready',
  noFace: 'Camera active — no face detected',
} as const;

export const START_TEXTS = {
  calibrationRequired: `${CALIBRATION_REQUIRED_PREFIX}Calibrate this camera before Wrenlow can be started.`,
  offline: 'Wrenlow needs an internet connection to validate this device before starting.',
  cameraFailed: 'Could not start camera.',
  previewMissing: 'Camera preview is not ready.',
  quickCentre:
    'Quick Centre is resetting only your current neutral gaze/head position. Your calibrated movement ranges stay intact.',
} as const;

/**
 * What a failed start shows: for "CALIBRATION_REQUIRED:{label}" the two texts naming the camera
 * ("This camera" for an empty label), else the message itself in the banner.
 */
export function startFailureTexts(message: string): { errorBanner: string; calibrationMessage?: string } {
  if (!message.startsWith(CALIBRATION_REQUIRED_PREFIX)) return { errorBanner: message };
  const label = message.slice(CALIBRATION_REQUIRED_PREFIX.length) || 'This camera';
  return {
    errorBanner: `${label} does not have a completed calibration. Calibrate it first.`,
    calibrationMessage: `${label} needs calibration before Start Wrenlow is enabled for it.`,
  };
}

/** Running time for the usage report: whole seconds, halves rounded up, at least 1. */
export function activeSeconds(elapsedMs: number): number {
  const seconds = Number.isFinite(elapsedMs) ? elapsedMs / 1000 : 0;
  return Math.max(1, Math.floor(seconds + 0.5));
}

export interface StartButtonState {
  controlActive: boolean;
  cameraOn: boolean;
  startupProgress: StartupProgress | null;
  calibrationComplete: boolean;
  trackingCheck: TrackingCheck;
}

export function startButtonLabel(state: Pick<StartButtonState, 'controlActive' | 'startupProgress'>): string {
  if (state.controlActive) return 'Stop Wrenlow';
  if (state.startupProgress?.mode === 'CONTROL') return 'Starting…';
  return 'Start Wrenlow';
}

/** Disabled while the overlay shows; while off, also unless a start could succeed. */
export function startButtonDisabled(state: StartButtonState): boolean {
  if (state.startupProgress) return true;
  if (state.controlActive) return false;
  return !state.calibrationComplete || state.cameraOn || state.trackingCheck !== 'READY';
}

export function controlCardHeading(controlActive: boolean, calibrationComplete: boolean): string {
  if (controlActive) return 'Wrenlow is on.';
  return calibrationComplete ? 'Ready.' : 'Calibrate your camera.';
}

export function cameraPillText(cameraOn: boolean): string {
  return cameraOn ? 'Camera in use' : 'Camera off';
}

/** The text of a failure: an error's message, the failure itself when it is a text, else none. */
export function failureMessage(reason: unknown): string | undefined {
  if (typeof reason === 'string') return reason || undefined;
  if (reason instanceof Error) return reason.message || undefined;
  if (typeof reason === 'object' && reason !== null) {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return undefined;
}
