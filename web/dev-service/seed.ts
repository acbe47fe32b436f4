/** The account the stand-in starts with: one user, two Control Sets, every gesture switched on. */
import type { ControlSet } from '../controls/controlSet';
import { gestureTitle } from '../controls/gestureTitle';
import type { ServiceGesture } from '../service/serviceTypes';
import { ENGINE_GESTURE_ORDER } from '../tracking/vocabulary';

export const SEED_ACCOUNT = { email: 'learner@example.test', name: 'Local Learner' } as const;

export function seedGestures(): ServiceGesture[] {
  return ENGINE_GESTURE_ORDER.map((key) => ({ key, displayName: gestureTitle(key), globallyEnabled: true }));
}

export function seedControlSets(): ControlSet[] {
  return [
    {
      id: 'set_flashcards',
      name: 'Flashcards',
      description: 'Reveal, grade and move on without touching the keyboard.',
      bindings: [
        {
          gestureKey: 'smile',
          enabled: true,
          actions: [{ id: 'action_reveal', kind: 'KEYBOARD_CHORD', order: 0, config: { keys: [' '] } }],
        },
        {
          gestureKey: 'head_left',
          enabled: true,
          actions: [{ id: 'action_again', kind: 'KEYBOARD_CHORD', order: 0, config: { keys: ['1'] } }],
        },
        {
          gestureKey: 'head_right',
          enabled: true,
          actions: [{ id: 'action_good', kind: 'KEYBOARD_CHORD', order: 0, config: { keys: ['3'] } }],
        },
        {
          gestureKey: 'eyes_closed',
          enabled: false,
          actions: [{ id: 'action_undo', kind: 'KEYBOARD_CHORD', order: 0, config: { keys: ['Ctrl', 'z'] } }],
        },
      ],
      layouts: [
        { layout: 'DESKTOP_LANDSCAPE', regions: [] },
        { layout: 'MOBILE_PORTRAIT', regions: [] },
      ],
      targetLabel: '',
      targetIdentifier: '',
      autoSwitch: false,
    },
    {
      id: 'set_reading',
      name: 'Reading',
      bindings: [
        {
          gestureKey: 'eye_down',
          enabled: true,
          actions: [{ id: 'action_scroll', kind: 'SCROLL', order: 0, config: { direction: 'DOWN', amount: 0.35 } }],
        },
      ],
      layouts: [],
      targetLabel: '',
      targetIdentifier: '',
      autoSwitch: false,
    },
  ];
}
