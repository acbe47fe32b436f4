/**
 * The gesture vocabulary in one place: the 32 gesture keys in the order in which the engine
 * produces candidates, state-machine rows and runtime rows; the named groups of gestures that
 * detection, conflicts, thresholds and calibration treat alike; and the limits candidate detection
 * applies to them (`CANDIDATE_LIMITS`).
 */

export const ENGINE_GESTURE_ORDER = [
  'eye_left',
  'eye_right',
  'eye_up',
  'eye_down',
  'eyes_closed',
  'head_left',
  'head_right',
  'head_up',
  'head_down',
  'head_tilt_left',
  'head_tilt_right',
  'open_palm',
  'left_wink',
  'right_wink',
  'mouth_open',
  'smile',
  'brow_raise',
  'pucker_lips',
  'jaw_left',
  'jaw_right',
  'closed_fist',
  'thumbs_up',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
  'peace_sign',
  'one_finger',
  'two_fingers',
  'three_fingers',
  'four_fingers',
  'five_fingers',
] as const;

/** One of the 32 lower-snake-case gesture names shared with the web service and Control Sets. */
export type GestureKey = (typeof ENGINE_GESTURE_ORDER)[number];

export const HAND_GESTURES = [
  'open_palm',
  'closed_fist',
  'thumbs_up',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
  'peace_sign',
  'one_finger',
  'two_fingers',
  'three_fingers',
  'four_fingers',
  'five_fingers',
] as const satisfies readonly GestureKey[];

export type HandGestureKey = (typeof HAND_GESTURES)[number];

const HAND_GESTURE_SET: ReadonlySet<string> = new Set(HAND_GESTURES);

/** True exactly for the 13 gestures tracked on the hand; the other 19 are face gestures. */
export function isHandGesture(key: string): key is HandGestureKey {
  return HAND_GESTURE_SET.has(key);
}

/** Gaze directions. */
export const EYE_DIRECTION_GESTURES = [
  'eye_left',
  'eye_right',
  'eye_up',
  'eye_down',
] as const satisfies readonly GestureKey[];

/** Head turns, nods and tilts: every key that starts with `head_`. */
export const HEAD_GESTURES = [
  'head_left',
  'head_right',
  'head_up',
  'head_down',
  'head_tilt_left',
  'head_tilt_right',
] as const satisfies readonly GestureKey[];

export const POINTING_GESTURES = ['point_left', 'point_right'] as const satisfies readonly GestureKey[];

/** The twelve gestures judged on a signed axis against their threshold; the others are levels. */
export const AXIS_GESTURES = [
  ...EYE_DIRECTION_GESTURES,
  ...HEAD_GESTURES,
  ...POINTING_GESTURES,
] as const satisfies readonly GestureKey[];

/** Both eyes closed and the two winks. */
export const EYE_CLOSURE_GESTURES = ['eyes_closed', 'left_wink', 'right_wink'] as const satisfies readonly GestureKey[];

/** The hand's shapes, apart from the finger counts. */
export const HAND_POSES = [
  'thumbs_up',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
  'peace_sign',
  'open_palm',
  'closed_fist',
] as const satisfies readonly HandGestureKey[];

/** Each finger-count gesture and the number of fingers it shows. */
export const FINGER_COUNT_OF = {
  one_finger: 1,
  two_fingers: 2,
  three_fingers: 3,
  four_fingers: 4,
  five_fingers: 5,
} as const satisfies Partial<Record<HandGestureKey, number>>;

export type FingerCountGestureKey = keyof typeof FINGER_COUNT_OF;

function memberOf<K extends GestureKey>(group: readonly K[]): (key: GestureKey) => key is K {
  const members: ReadonlySet<GestureKey> = new Set(group);
  return (key): key is K => members.has(key);
}

export const isEyeDirectionGesture = memberOf(EYE_DIRECTION_GESTURES);
export const isHeadGesture = memberOf(HEAD_GESTURES);
export const isAxisGesture = memberOf(AXIS_GESTURES);
export const isEyeClosureGesture = memberOf(EYE_CLOSURE_GESTURES);
export const isHandPose = memberOf(HAND_POSES);

/** The number of fingers a finger-count gesture shows; undefined for every other gesture. */
export function fingerCountOf(key: GestureKey): number | undefined {
  return (FINGER_COUNT_OF as Partial<Record<GestureKey, number>>)[key];
}

/**
 * A factor that lowers a movement's confidence while another movement is made with it:
 * clamp(1 - weight * max(0, |other| - deadZone) / range, floor, 1).
 */
export interface PostureDamping {
  readonly weight: number;
  readonly deadZone: number;
  readonly range: number;
  readonly floor: number;
}

/** The limits candidate detection applies, beside the per-gesture thresholds. */
export interface CandidateLimits {
  /** One axis ratio must reach this share of each other one to count as dominant. */
  readonly dominance: { readonly head: number; readonly eye: number };
  /** Any head axis at this ratio of its threshold counts as moving, which holds the gaze back. */
  readonly headMovingRatio: number;
  /** The gaze counts only with both eyes open: closures and wink scores below these limits. */
  readonly openEyes: {
    /** Closure limit: `closedThresholdShare` of the eyes-closed threshold, held within floor..ceiling. */
    readonly closureFloor: number;
    readonly closureCeiling: number;
    readonly closedThresholdShare: number;
    readonly winkBelow: number;
  };
  /** Confidence damping of a gaze under a head turn or nod, and of a head movement under a gaze. */
  readonly posture: {
    readonly gazeXUnderYaw: PostureDamping;
    readonly gazeYUnderPitch: PostureDamping;
    readonly yawUnderGazeX: PostureDamping;
    readonly pitchUnderGazeY: PostureDamping;
  };
  /** Axis value at which an axis gesture's confidence reaches 1. */
  readonly confidenceSpan: {
    readonly eyeX: number;
    readonly eyeY: number;
    readonly headYaw: number;
    readonly headPitch: number;
    readonly headRoll: number;
    readonly handPointX: number;
  };
  readonly eyesClosed: {
    /** The mean closure must reach this share of the threshold ... */
    readonly thresholdShare: number;
    /** ... and each eye `eachEyeThresholdShare` of it, never less than `eachEyeFloor`. */
    readonly eachEyeThresholdShare: number;
    readonly eachEyeFloor: number;
    /** Confidence: the weaker eye and the mean closure, weighted. */
    readonly weakerEyeWeight: number;
    readonly meanWeight: number;
  };
  readonly mouthOpen: { readonly puckerBelow: number; readonly jawBelow: number };
  readonly smile: { readonly puckerBelow: number };
  readonly puckerLips: { readonly mouthOpenBelow: number; readonly smileBelow: number; readonly scoreAtLeast: number };
  /** A jaw shift needs a nearly closed, unpuckered mouth and a lead over the other side. */
  readonly jawShift: {
    readonly mouthOpenBelow: number;
    readonly puckerBelow: number;
    readonly leadOverOtherSide: number;
  };
}

export const CANDIDATE_LIMITS: CandidateLimits = {
  dominance: { head: 0.78, eye: 1.08 },
  headMovingRatio: 0.58,
  openEyes: { closureFloor: 0.46, closureCeiling: 0.62, closedThresholdShare: 0.78, winkBelow: 0.46 },
  posture: {
    gazeXUnderYaw: { weight: 0.55, deadZone: 0.035, range: 0.22, floor: 0.45 },
    gazeYUnderPitch: { weight: 0.55, deadZone: 0.035, range: 0.2, floor: 0.45 },
    yawUnderGazeX: { weight: 0.26, deadZone: 0.045, range: 0.18, floor: 0.7 },
    pitchUnderGazeY: { weight: 0.26, deadZone: 0.04, range: 0.16, floor: 0.7 },
  },
  confidenceSpan: { eyeX: 0.2, eyeY: 0.18, headYaw: 0.55, headPitch: 0.5, headRoll: 0.48, handPointX: 1 },
  eyesClosed: {
    thresholdShare: 0.94,
    eachEyeThresholdShare: 0.72,
    eachEyeFloor: 0.32,
    weakerEyeWeight: 0.72,
    meanWeight: 0.28,
  },
  mouthOpen: { puckerBelow: 0.64, jawBelow: 0.72 },
  smile: { puckerBelow: 0.52 },
  puckerLips: { mouthOpenBelow: 0.4, smileBelow: 0.4, scoreAtLeast: 0.72 },
  jawShift: { mouthOpenBelow: 0.56, puckerBelow: 0.58, leadOverOtherSide: 0.08 },
};
