/** What the calibration dock shows for a wizard state: caption, title, Skip, and the two meters. */
import {
  type CalibrationProfile,
  TOTAL_CALIBRATION_GESTURES,
  countDoneGestures,
  isCalibrationComplete,
} from './calibrationProfile';
import { CALIBRATION_STEPS, CENTRE_FRAMES, SAMPLES_PER_STEP } from './calibrationSteps';
import { NEUTRAL_SAMPLE_COUNT, type WizardState } from './wizardMachine';

export interface DockView {
  caption: string;
  title: string;
  /** Skip is offered only while a step is being sampled. */
  showSkip: boolean;
  message: string;
  stepProgressPercent: number;
  overallProgressPercent: number;
}

type DockInput = Pick<
  WizardState,
  'calibrationStep' | 'neutralPhase' | 'returningToCentre' | 'stepCount' | 'neutralSamplesShown' | 'calibrationMessage'
>;

/** Percentages are whole numbers, halves rounded up. */
const wholePercent = (share: number): number => Math.round(share * 100);

export function stepProgressPercent(state: DockInput): number {
  const [count, target] = state.neutralPhase
    ? [state.neutralSamplesShown, NEUTRAL_SAMPLE_COUNT]
    : state.returningToCentre
      ? [state.stepCount, CENTRE_FRAMES]
      : [state.stepCount, SAMPLES_PER_STEP];
  return Math.min(100, wholePercent(count / Math.max(1, target)));
}

const isSampling = (state: DockInput): boolean =>
  state.calibrationStep !== null && !state.neutralPhase && !state.returningToCentre;

export function overallProgressPercent(state: DockInput, record: Readonly<CalibrationProfile>): number {
  if (isCalibrationComplete(record)) return 100;
  const partial = isSampling(state) ? stepProgressPercent(state) / 100 : 0;
  return Math.min(100, wholePercent((countDoneGestures(record) + partial) / TOTAL_CALIBRATION_GESTURES));
}

export function dockView(state: DockInput, record: Readonly<CalibrationProfile>): DockView {
  let caption: string;
  let title: string;
  if (state.neutralPhase) {
    caption = 'SETUP';
    title = 'Look straight';
  } else if (state.returningToCentre) {
    caption = 'CENTRE';
    title = 'Return to centre';
  } else {
    const index = state.calibrationStep ?? 0;
    caption = `${index + 1} OF ${CALIBRATION_STEPS.length}`;
    title = CALIBRATION_STEPS[index].label;
  }
  return {
    caption,
    title,
    showSkip: isSampling(state),
    message: state.calibrationMessage,
    stepProgressPercent: stepProgressPercent(state),
    overallProgressPercent: overallProgressPercent(state, record),
  };
}
