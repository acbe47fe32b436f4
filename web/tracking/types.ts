/** Record types that flow between the engine's stages and out to calibration and the page. */
import type { BlendshapeCategory, LandmarkList } from './math';
import type { GestureKey } from './vocabulary';

export type { BlendshapeCategory, LandmarkList, LandmarkPoint } from './math';
export type { AxisMultipliers, EngineConfig, EngineConfigPatch } from './engineConfig';
export type { GestureKey } from './vocabulary';

/** The facial transformation matrix as the face landmarker delivers it (column-major data). */
export interface TransformationMatrix {
  readonly rows?: number | null;
  readonly columns?: number | null;
  readonly data?: ArrayLike<number> | null;
}

/** The primary face of one frame; every field is null when the frame has no primary face. */
export interface FaceFrameInput {
  landmarks?: LandmarkList | null;
  blendshapes?: readonly BlendshapeCategory[] | null;
  transformationMatrix?: TransformationMatrix | null;
}

/** The primary hand's points; possibly from an earlier frame, since the hand runs at a lower rate. */
export interface HandFrameInput {
  landmarks?: LandmarkList | null;
}

/** The features of one frame before centring (the `raw` axes are not yet relative to the neutral). */
export interface RawFrameFeatures {
  facePresent: boolean;
  handPresent: boolean;
  rawEyeX: number;
  rawEyeY: number;
  rawHeadYaw: number;
  rawHeadPitch: number;
  rawHeadRoll: number;
  handPointX: number;
  eyeClosure: number;
  leftEyeClosure: number;
  rightEyeClosure: number;
  leftWink: number;
  rightWink: number;
  mouthOpen: number;
  smile: number;
  browRaise: number;
  puckerLips: number;
  jawLeft: number;
  jawRight: number;
  openPalm: number;
  closedFist: number;
  thumbsUp: number;
  thumbsDown: number;
  pinch: number;
  peaceSign: number;
  fingerCount: number;
  fingerCountConfidence: number;
  trackingQuality: number;
}

/** The raw names of the five baseline axes ("rawEyeX" for "eyeX"). */
type RawAxisName = `raw${Capitalize<BaselineAxis>}`;

/** The features of one frame with the five axes relative to the neutral (0 before it is ready). */
export type FrameFeatures = Omit<RawFrameFeatures, RawAxisName> & Record<BaselineAxis, number>;

/** The five axes the neutral baseline learns, in their fixed order. */
export const BASELINE_AXES = ['eyeX', 'eyeY', 'headYaw', 'headPitch', 'headRoll'] as const;
export type BaselineAxis = (typeof BASELINE_AXES)[number];

/** The neutral baseline's public state. */
export interface BaselineState {
  eyeX: number;
  eyeY: number;
  headYaw: number;
  headPitch: number;
  headRoll: number;
  eyeXNoise: number;
  eyeYNoise: number;
  headYawNoise: number;
  headPitchNoise: number;
  headRollNoise: number;
  trackingQuality: number;
  samples: number;
  ready: boolean;
}

/** One gesture's detection in one frame. */
export interface GestureCandidate {
  key: GestureKey;
  active: boolean;
  /** Strength in this frame, 0..1. */
  confidence: number;
  /** What the gesture was judged on (signed axis value, score or count confidence); not clamped. */
  value: number;
}

export type GesturePhase = 'IDLE' | 'HOLDING' | 'FIRED' | 'COOLDOWN';

/** The status of one gesture after a state-machine update. */
export interface GestureRuntime {
  key: GestureKey;
  phase: GesturePhase;
  /** Elapsed share of the hold while HOLDING, 1 when FIRED, else 0. */
  progress: number;
  confidence: number;
  /** Start of the hold (HOLDING, FIRED) or of the cooldown (COOLDOWN); null when IDLE. */
  since: number | null;
}

/** The event of one completed hold. */
export interface FiredGesture {
  key: GestureKey;
  confidence: number;
  startedAt: number;
  firedAt: number;
}
