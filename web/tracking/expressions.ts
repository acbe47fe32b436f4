/** The six expression scores, each read from the face's blendshapes (0 without them). */
import { blendshapeScore, type BlendshapeCategory } from './math';

export interface ExpressionScores {
  mouthOpen: number;
  smile: number;
  browRaise: number;
  puckerLips: number;
  jawLeft: number;
  jawRight: number;
}

export function expressionScores(blendshapes: readonly BlendshapeCategory[] | null | undefined): ExpressionScores {
  const score = (name: string): number => blendshapeScore(blendshapes, name);
  return {
    mouthOpen: score('jawOpen'),
    smile: (score('mouthSmileLeft') + score('mouthSmileRight')) / 2,
    browRaise: Math.max(score('browInnerUp'), (score('browOuterUpLeft') + score('browOuterUpRight')) / 2),
    puckerLips: score('mouthPucker'),
    jawLeft: score('jawLeft'),
    jawRight: score('jawRight'),
  };
}
