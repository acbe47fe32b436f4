/** The 32 calibration steps, one per gesture, in `CALIBRATION_GESTURE_ORDER`. */
import type { GestureKey } from '../tracking/vocabulary';

export interface CalibrationStep {
  key: GestureKey;
  /** The step's title. */
  label: string;
  /** Shown when the step begins. */
  shortInstruction: string;
  /** The long form; shown for a refused sample that brings no hint of its own. */
  instruction: string;
}

/** Valid samples that make one measurement. */
export const SAMPLES_PER_STEP = 10;
/** Centred frames in a row needed before the next step begins. */
export const CENTRE_FRAMES = 7;

const STEPS: CalibrationStep[] = [
  {
    key: 'eye_left',
    label: 'Eyes left',
    shortInstruction: 'Look left with your eyes only.',
    instruction: 'Keep your head facing forward. Move only your eyes and look clearly to the left.',
  },
  {
    key: 'eye_right',
    label: 'Eyes right',
    shortInstruction: 'Look right with your eyes only.',
    instruction: 'Keep your head facing forward. Move only your eyes and look clearly to the right.',
  },
  {
    key: 'eye_up',
    label: 'Eyes up',
    shortInstruction: 'Look up with your eyes only.',
    instruction: 'Keep your head still and look clearly upward using only your eyes.',
  },
  {
    key: 'eye_down',
    label: 'Eyes down',
    shortInstruction: 'Look down with your eyes only.',
    instruction: 'Keep your head still and look clearly downward using only your eyes.',
  },
  {
    key: 'eyes_closed',
    label: 'Close both eyes',
    shortInstruction: 'Close both eyes and hold.',
    instruction: 'Close both eyes fully and hold them closed until Wrenlow confirms the measurement.',
  },
  {
    key: 'left_wink',
    label: 'Close left eye',
    shortInstruction: 'Close only your left eye.',
    instruction:
      'Keep your right eye open and close only your left eye. Hold it until Wrenlow confirms the measurement.',
  },
  {
    key: 'right_wink',
    label: 'Close right eye',
    shortInstruction: 'Close only your right eye.',
    instruction:
      'Keep your left eye open and close only your right eye. Hold it until Wrenlow confirms the measurement.',
  },
  {
    key: 'head_left',
    label: 'Head left',
    shortInstruction: 'Turn your head left.',
    instruction: 'Keep your eyes roughly forward and turn your head clearly to the left.',
  },
  {
    key: 'head_right',
    label: 'Head right',
    shortInstruction: 'Turn your head right.',
    instruction: 'Keep your eyes roughly forward and turn your head clearly to the right.',
  },
  {
    key: 'head_up',
    label: 'Head up',
    shortInstruction: 'Raise your head.',
    instruction:
      'Keep looking roughly forward and tilt or raise your head clearly upward. Move your head, not just your eyes.',
  },
  {
    key: 'head_down',
    label: 'Head down',
    shortInstruction: 'Lower your head.',
    instruction:
      'Keep looking roughly forward and lower your head clearly toward your chest. Move your head, not just your eyes.',
  },
  {
    key: 'head_tilt_left',
    label: 'Tilt head left',
    shortInstruction: 'Tilt your head left.',
    instruction:
      'Keep facing forward and bring your left ear toward your left shoulder. Do not turn your face sideways.',
  },
  {
    key: 'head_tilt_right',
    label: 'Tilt head right',
    shortInstruction: 'Tilt your head right.',
    instruction:
      'Keep facing forward and bring your right ear toward your right shoulder. Do not turn your face sideways.',
  },
  {
    key: 'mouth_open',
    label: 'Open mouth',
    shortInstruction: 'Open your mouth clearly.',
    instruction: 'Face the camera and open your mouth clearly. Hold the expression until Wrenlow confirms it.',
  },
  {
    key: 'smile',
    label: 'Smile',
    shortInstruction: 'Give a clear smile.',
    instruction: 'Face the camera and smile clearly with both sides of your mouth.',
  },
  {
    key: 'brow_raise',
    label: 'Raise eyebrows',
    shortInstruction: 'Raise your eyebrows.',
    instruction: 'Face the camera and raise your eyebrows clearly. Keep the rest of your face relaxed.',
  },
  {
    key: 'pucker_lips',
    label: 'Pucker lips',
    shortInstruction: 'Pucker your lips.',
    instruction: 'Keep your mouth mostly closed and push your lips forward like a kiss. Do not smile.',
  },
  {
    key: 'jaw_left',
    label: 'Move jaw left',
    shortInstruction: 'Move your lower jaw left.',
    instruction: 'Keep your head still and slide your lower jaw clearly to the left without opening your mouth wide.',
  },
  {
    key: 'jaw_right',
    label: 'Move jaw right',
    shortInstruction: 'Move your lower jaw right.',
    instruction: 'Keep your head still and slide your lower jaw clearly to the right without opening your mouth wide.',
  },
  {
    key: 'open_palm',
    label: 'Open palm',
    shortInstruction: 'Show one open palm.',
    instruction: 'Raise one hand with all five fingers open and your palm clearly facing the camera.',
  },
  {
    key: 'closed_fist',
    label: 'Closed fist',
    shortInstruction: 'Make a fist.',
    instruction: 'Raise one hand and make a clear closed fist facing the camera.',
  },
  {
    key: 'thumbs_up',
    label: 'Thumbs up',
    shortInstruction: 'Give a thumbs up.',
    instruction: 'Raise one hand with your thumb clearly up and the other fingers curled.',
  },
  {
    key: 'thumbs_down',
    label: 'Thumbs down',
    shortInstruction: 'Give a thumbs down.',
    instruction: 'Raise one hand with your thumb clearly pointing down and the other fingers curled.',
  },
  {
    key: 'pinch',
    label: 'Pinch fingers',
    shortInstruction: 'Pinch thumb and index finger.',
    instruction: 'Touch the tip of your thumb to the tip of your index finger and keep the other fingers relaxed.',
  },
  {
    key: 'point_left',
    label: 'Point left',
    shortInstruction: 'Point clearly to your left.',
    instruction:
      'Extend your index finger sideways to your left. Keep the other fingers curled so Wrenlow can distinguish it from a finger count.',
  },
  {
    key: 'point_right',
    label: 'Point right',
    shortInstruction: 'Point clearly to your right.',
    instruction:
      'Extend your index finger sideways to your right. Keep the other fingers curled so Wrenlow can distinguish it from a finger count.',
  },
  {
    key: 'peace_sign',
    label: 'Peace sign',
    shortInstruction: 'Show a peace sign.',
    instruction: 'Raise your index and middle fingers while keeping the other fingers folded.',
  },
  {
    key: 'one_finger',
    label: '1 finger',
    shortInstruction: 'Hold up one finger.',
    instruction: 'Hold up exactly one finger. A specific thumbs-up pose is treated separately.',
  },
  {
    key: 'two_fingers',
    label: '2 fingers',
    shortInstruction: 'Hold up two fingers.',
    instruction: 'Hold up exactly two fingers. A classic peace sign is treated separately.',
  },
  {
    key: 'three_fingers',
    label: '3 fingers',
    shortInstruction: 'Hold up three fingers.',
    instruction: 'Hold up exactly three fingers clearly toward the camera.',
  },
  {
    key: 'four_fingers',
    label: '4 fingers',
    shortInstruction: 'Hold up four fingers.',
    instruction: 'Hold up exactly four fingers clearly toward the camera.',
  },
  {
    key: 'five_fingers',
    label: '5 fingers',
    shortInstruction: 'Hold up five fingers.',
    instruction:
      'Hold up all five fingers. If Wrenlow recognises this as Open palm instead, you can skip this generic count.',
  },
];

export const CALIBRATION_STEPS: readonly Readonly<CalibrationStep>[] = Object.freeze(
  STEPS.map((step) => Object.freeze(step)),
);
