/**
 * Drives the pure calibration wizard with scripted snapshots. A small stand-in engine applies the
 * axis multipliers the wizard configured to the raw axis readings of each frame, as the real
 * engine does, so sign detection and mirrored cameras can be scripted.
 */
import { AXIS_MULTIPLIER_KEYS, type AxisMultipliers, DEFAULT_AXIS_MULTIPLIERS } from '../../tracking/engineConfig';
import { engineSnapshot, learningBaseline, readyBaseline } from '../../tracking/testing/snapshots';
import type { BaselineState, FrameFeatures } from '../../tracking/types';
import { type GestureKey, fingerCountOf, isHandPose } from '../../tracking/vocabulary';
import type { CalibrationProfile, CameraIdentity } from '../calibrationProfile';
import { CALIBRATION_STEPS } from '../calibrationSteps';
import { gestureAxis, expectedAxisSign } from '../gestureAxes';
import { resetCalibration } from '../recordOperations';
import { LEVEL_FEATURES } from '../sampleValidation';
import {
  IDLE_WIZARD,
  type WizardEffect,
  type WizardState,
  type WizardStep,
  beginWizard,
  wizardSkipStep,
  wizardSnapshotStep,
} from '../wizardMachine';
import { CAMERA } from './fixtures';

/** A frame as the camera shows it: the six signed axes before the engine's multipliers. */
export type ScriptedFrame = Partial<FrameFeatures> & { baseline?: BaselineState };

/**
 * A frame showing the gesture clearly, as an uncorrected camera reads it (left and up negative).
 * `size` is the movement or score; `mirrored` flips the axis as a mirrored camera would.
 */
export function gestureFrame(key: GestureKey, size: number, { mirrored = false } = {}): ScriptedFrame {
  const axis = gestureAxis(key);
  if (axis !== undefined) {
    const sign = (expectedAxisSign(key) ?? 1) * (mirrored ? -1 : 1);
    const hand = axis === 'handPointX';
    return { [axis]: sign * size, handPresent: hand, fingerCount: hand ? 1 : 0, fingerCountConfidence: hand ? 0.9 : 0 };
  }
  const count = fingerCountOf(key);
  if (count !== undefined) return { handPresent: true, fingerCount: count, fingerCountConfidence: size };
  const field = LEVEL_FEATURES[key];
  const frame: ScriptedFrame = field === undefined ? {} : { [field]: size };
  if (key === 'eyes_closed') Object.assign(frame, { leftEyeClosure: size, rightEyeClosure: size });
  if (key === 'left_wink') frame.leftEyeClosure = size;
  if (key === 'right_wink') frame.rightEyeClosure = size;
  if (field !== undefined && isHandPose(key)) {
    frame.handPresent = true;
  }
  return frame;
}

export class ScriptedRun {
  state: WizardState;
  record: CalibrationProfile;
  /** The multipliers in force in the stand-in engine. */
  multipliers: AxisMultipliers = { ...DEFAULT_AXIS_MULTIPLIERS };
  readonly effects: WizardEffect[] = [];
  readonly statusTexts: string[] = [];
  /** How many results carried a record to apply. */
  applied = 0;
  last: WizardStep | undefined;

  constructor(
    record: CalibrationProfile = resetCalibration(undefined, CAMERA),
    readonly camera: CameraIdentity = CAMERA,
  ) {
    this.record = record;
    this.state = beginWizard(IDLE_WIZARD);
  }

  /** The engine's output for a frame: every signed axis times the multiplier in force. */
  snapshotOf(frame: ScriptedFrame = {}) {
    const { baseline, ...features } = frame;
    const corrected: Partial<FrameFeatures> = { ...features };
    for (const axis of AXIS_MULTIPLIER_KEYS) {
      if (typeof features[axis] === 'number') corrected[axis] = (features[axis] as number) * this.multipliers[axis];
    }
    return engineSnapshot({ features: corrected, baseline: baseline ?? readyBaseline() });
  }

  feed(frame: ScriptedFrame = {}, times = 1): this {
    for (let i = 0; i < times; i += 1)
      this.take(wizardSnapshotStep(this.state, this.record, this.snapshotOf(frame), this.camera));
    return this;
  }

  skip(): this {
    this.take(wizardSkipStep(this.state, this.record));
    return this;
  }

  /** One learning frame, then the handover: the run is sampling step 1 afterwards. */
  throughNeutral(): this {
    return this.feed({ baseline: learningBaseline(12) }).feed();
  }

  /** Ten frames of the current step's gesture, varying by under a percent. */
  measure(size: number, options: { mirrored?: boolean } = {}): this {
    const key = this.currentKey();
    for (let i = 0; i < 10; i += 1) this.feed(gestureFrame(key, size * (1 + i * 0.001), options));
    return this;
  }

  centre(): this {
    return this.feed({}, 7);
  }

  /** Skips the current step and comes back to the centre, unless it was the last one. */
  skipAndCentre(): this {
    const last = this.state.calibrationStep === CALIBRATION_STEPS.length - 1;
    this.skip();
    return last ? this : this.centre();
  }

  currentKey(): GestureKey {
    if (this.state.calibrationStep === null) throw new Error('the run has no current step');
    return CALIBRATION_STEPS[this.state.calibrationStep].key;
  }

  private take(step: WizardStep): void {
    this.last = step;
    this.state = step.state;
    if (step.record) {
      this.record = step.record;
      this.applied += 1;
    }
    if (step.statusText !== undefined) this.statusTexts.push(step.statusText);
    for (const effect of step.effects) {
      this.effects.push(effect);
      if (effect.type === 'configureEngine') {
        for (const axis of AXIS_MULTIPLIER_KEYS) {
          const value = effect.patch.axisMultipliers?.[axis];
          if (value !== undefined) this.multipliers[axis] = value;
        }
      }
    }
  }
}
