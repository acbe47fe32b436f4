import { describe, expect, it } from 'vitest';
import { expressionScores } from './expressions';
import { blendshapes } from './testing/face';

describe('expressionScores', () => {
  it('reads each score from its blendshapes', () => {
    const scores = expressionScores(
      blendshapes({
        jawOpen: 0.7,
        mouthSmileLeft: 0.6,
        mouthSmileRight: 0.2,
        browOuterUpLeft: 0.9,
        browOuterUpRight: 0.5,
        browInnerUp: 0.3,
        mouthPucker: 0.8,
        jawLeft: 0.4,
        jawRight: 0.1,
      }),
    );
    expect(scores).toEqual({
      mouthOpen: 0.7,
      smile: expect.closeTo(0.4, 9),
      browRaise: expect.closeTo(0.7, 9),
      puckerLips: 0.8,
      jawLeft: 0.4,
      jawRight: 0.1,
    });
  });

  it('takes the inner brow when it beats the outer pair, and 0 for everything without blendshapes', () => {
    expect(expressionScores(blendshapes({ browInnerUp: 0.8, browOuterUpLeft: 0.4 })).browRaise).toBe(0.8);
    expect(Object.values(expressionScores(null))).toEqual([0, 0, 0, 0, 0, 0]);
  });
});
