import { describe, expect, it } from 'vitest';
import {
  START_STEPS,
  activeSeconds,
  controlCardHeading,
  failureMessage,
  startButtonDisabled,
  startButtonLabel,
  startFailureTexts,
  startupProgress,
  type StartButtonState,
} from './controlTexts';

describe('start steps', () => {
  it('rise in the order of a start of control', () => {
    expect(Object.values(START_STEPS).map((step) => step.progress)).toEqual([8, 18, 24, 48, 70, 90, 96, 100]);
    expect(startupProgress('CALIBRATION', 'OPENING_CAMERA')).toEqual({
      mode: 'CALIBRATION',
      progress: 24,
      label: 'Opening camera…',
    });
  });
});

describe('startFailureTexts', () => {
  it.each([
    [
      'CALIBRATION_REQUIRED:Clip Camera',
      'Clip Camera does not have a completed calibration. Calibrate it first.',
      'Clip Camera needs calibration before Start Wrenlow is enabled for it.',
    ],
    [
      'CALIBRATION_REQUIRED:',
      'This camera does not have a completed calibration. Calibrate it first.',
      'This camera needs calibration before Start Wrenlow is enabled for it.',
    ],
    [
      'CALIBRATION_REQUIRED:a:b',
      'a:b does not have a completed calibration. Calibrate it first.',
      'a:b needs calibration before Start Wrenlow is enabled for it.',
    ],
    ['The camera is busy.', 'The camera is busy.', undefined],
  ])('%s', (message, errorBanner, calibrationMessage) => {
    expect(startFailureTexts(message)).toEqual(
      calibrationMessage ? { errorBanner, calibrationMessage } : { errorBanner },
    );
  });
});

describe('activeSeconds', () => {
  it.each([
    [300, 1],
    [500, 1],
    [1490, 1],
    [1500, 2],
    [90_600, 91],
    [0, 1],
    [-4000, 1],
    [Number.NaN, 1],
  ])('%d ms -> %d s', (elapsed, seconds) => {
    expect(activeSeconds(elapsed)).toBe(seconds);
  });
});

describe('start button', () => {
  const off: StartButtonState = {
    controlActive: false,
    cameraOn: false,
    startupProgress: null,
    calibrationComplete: true,
    trackingCheck: 'READY',
  };

  it.each<[string, Partial<StartButtonState>, string, boolean]>([
    ['ready to start', {}, 'Start Wrenlow', false],
    ['calibration incomplete', { calibrationComplete: false }, 'Start Wrenlow', true],
    ['camera held by calibration', { cameraOn: true }, 'Start Wrenlow', true],
    ['engine not checked', { trackingCheck: 'CHECKING' }, 'Start Wrenlow', true],
    ['engine failed', { trackingCheck: 'ERROR' }, 'Start Wrenlow', true],
    ['starting', { startupProgress: { mode: 'CONTROL', progress: 24, label: 'Opening camera…' } }, 'Starting…', true],
    [
      'calibration starting',
      { startupProgress: { mode: 'CALIBRATION', progress: 24, label: '' } },
      'Start Wrenlow',
      true,
    ],
    ['on', { controlActive: true, cameraOn: true }, 'Stop Wrenlow', false],
    [
      'on with the engine in error',
      { controlActive: true, cameraOn: true, trackingCheck: 'ERROR' },
      'Stop Wrenlow',
      false,
    ],
  ])('%s', (_name, change, label, disabled) => {
    const state = { ...off, ...change };
    expect(startButtonLabel(state)).toBe(label);
    expect(startButtonDisabled(state)).toBe(disabled);
  });

  it('heading follows control and calibration', () => {
    expect(controlCardHeading(true, false)).toBe('Wrenlow is on.');
    expect(controlCardHeading(false, true)).toBe('Ready.');
    expect(controlCardHeading(false, false)).toBe('Calibrate your camera.');
  });
});

describe('failureMessage', () => {
  it.each([
    ['text', 'Wrenlow tracking is not active.', 'Wrenlow tracking is not active.'],
    ['error', new Error('Boom'), 'Boom'],
    ['empty text', '', undefined],
    ['error without message', new Error(''), undefined],
    ['object with message', { message: 'Quota' }, 'Quota'],
    ['nothing', undefined, undefined],
    ['number', 42, undefined],
  ])('%s', (_name, reason, text) => {
    expect(failureMessage(reason)).toBe(text);
  });
});
