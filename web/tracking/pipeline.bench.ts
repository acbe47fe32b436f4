/**
 * Cost of one frame through the whole chain (features, filter, baseline, candidates, conflicts,
 * state machine) on a recorded-style session of a face and a hand. Run with
 * `npx vitest bench --run tracking` (add `--outputJson <file>` for the median).
 */
import { bench, describe } from 'vitest';
import { HAND_POSES } from './testing/hand';
import { buildSequence } from './testing/sequences';
import { StageChain } from './testing/stageChain';

const CLOSED_EYES = { eyes: { openness: 0.05 }, blendshapes: { eyeBlinkLeft: 1, eyeBlinkRight: 1 } };

const frames = buildSequence([
  { frames: 60, face: {}, hand: HAND_POSES.openPalm },
  { frames: 30, face: { eyes: { irisX: -0.15 } }, hand: HAND_POSES.openPalm },
  { frames: 30, face: {}, hand: HAND_POSES.thumbsUp },
  { frames: 30, face: { rotation: { yaw: 0.3 } }, hand: HAND_POSES.fist },
  { frames: 30, face: { blendshapes: { mouthSmileLeft: 0.9, mouthSmileRight: 0.9 } }, hand: HAND_POSES.peace },
  { frames: 30, face: CLOSED_EYES, hand: HAND_POSES.pointLeft },
  { frames: 30, face: {}, hand: HAND_POSES.openPalm },
]);

describe('tracking chain', () => {
  const chain = new StageChain();
  let index = 0;
  let tMs = 0;
  bench(
    'one frame of a face and a hand, features to state machine',
    () => {
      const frame = frames[index];
      index = (index + 1) % frames.length;
      tMs += 33;
      chain.step({ face: frame.face, hand: frame.hand, tMs });
    },
    { time: 2000, warmupIterations: 1000 },
  );
});
