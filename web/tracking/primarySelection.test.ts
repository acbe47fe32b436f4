import { describe, expect, it } from 'vitest';
import { FACE_LANDMARKS } from './faceLandmarks';
import {
  PrimaryFaceSelector,
  computeFaceAnchor,
  computeHandSize,
  computePalmCentre,
  selectPrimaryHand,
} from './primarySelection';
import { buildFace } from './testing/face';
import { buildHand } from './testing/hand';

/** A face whose anchor is (x, y) with size `size` (cheek span and forehead-to-chin span equal). */
const face = (x: number, y: number, size: number) =>
  buildFace({ centreX: x, centreY: y, faceWidth: size, faceHeight: size });

/** Feeds the selector frames 33 ms apart, as at the working rate of 30 a second, or after a given gap. */
class ClockedSelector extends PrimaryFaceSelector {
  private frameTimeMs = 0;

  next(faces: Parameters<PrimaryFaceSelector['select']>[0], gapMs = 33): number | null {
    this.frameTimeMs += gapMs;
    return this.select(faces, this.frameTimeMs);
  }
}

const USER = face(0.5, 0.46, 0.2);
const OTHER = face(0.85, 0.4, 0.2);

describe('computeFaceAnchor', () => {
  it('takes the cheeks for x, forehead and chin for y, and the geometric mean of the spans as size', () => {
    const anchor = computeFaceAnchor(buildFace({ centreX: 0.4, centreY: 0.5, faceWidth: 0.2, faceHeight: 0.32 }));
    expect(anchor!.x).toBeCloseTo(0.4, 12);
    expect(anchor!.y).toBeCloseTo(0.5, 12);
    expect(anchor!.size).toBeCloseTo(Math.sqrt(0.2 * 0.32), 12);
  });

  it.each([
    ['a missing chin', () => buildFace().map((p, i) => (i === FACE_LANDMARKS.chin ? null : p))],
    ['a face narrower than 0.01', () => buildFace({ faceWidth: 0.009 })],
    ['a face shorter than 0.01', () => buildFace({ faceHeight: 0.009 })],
    ['no landmarks', () => null],
  ])('is none for %s', (_name, landmarks) => {
    expect(computeFaceAnchor(landmarks())).toBeNull();
  });
});

describe('hand size and palm centre', () => {
  it('measure wrist to middle base, and the mean of points 0, 5, 9 and 17', () => {
    const hand = buildHand({ wrist: { x: 0.3, y: 0.8 }, palmLength: 0.12 });
    expect(computeHandSize(hand)).toBeCloseTo(0.12, 12);
    const centre = computePalmCentre(hand)!;
    expect(centre.x).toBeCloseTo((hand[0]!.x + hand[5]!.x + hand[9]!.x + hand[17]!.x) / 4, 12);
    expect(centre.y).toBeCloseTo((hand[0]!.y + hand[5]!.y + hand[9]!.y + hand[17]!.y) / 4, 12);
  });

  it('give 0 and none when a point they need is missing', () => {
    const hand = buildHand().map((p, i) => (i === 9 ? null : p));
    expect(computeHandSize(hand)).toBe(0);
    expect(computePalmCentre(hand)).toBeNull();
  });
});

describe('PrimaryFaceSelector', () => {
  it('at start prefers a large face near the edge (0.745) over a small centred one (0.586)', () => {
    const large = face(0.9, 0.46, 0.3);
    const small = face(0.5, 0.46, 0.15);
    expect(new ClockedSelector().next([small, large])).toBe(1);
    expect(new ClockedSelector().next([large, small])).toBe(0);
  });

  it('takes the lower index when two faces score the same', () => {
    expect(new ClockedSelector().next([USER, USER])).toBe(0);
  });

  it('keeps the user while a larger face enters the view', () => {
    const selector = new ClockedSelector();
    expect(selector.next([USER])).toBe(0);
    const intruder = face(0.75, 0.46, 0.34);
    for (let i = 0; i < 40; i += 1) expect(selector.next([intruder, USER])).toBe(1);
  });

  it('follows the user moving across the frame and smooths the anchor by 0.28', () => {
    const selector = new ClockedSelector();
    selector.next([face(0.3, 0.46, 0.2)]);
    expect(selector.next([OTHER, face(0.4, 0.46, 0.2)])).toBe(1);
    expect(selector.anchor!.x).toBeCloseTo(0.3 + 0.1 * 0.28, 12);
    for (let x = 0.45; x <= 0.8; x += 0.05) expect(selector.next([face(x, 0.46, 0.2)])).toBe(0);
  });

  it.each([
    ['farther than 0.22 from the anchor', face(0.5 + 0.23, 0.46, 0.2)],
    ['less than 0.45 of its size', face(0.5, 0.46, 0.2 * 0.44)],
  ])('does not take a face %s as the user', (_name, stranger) => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    expect(selector.next([stranger])).toBeNull();
  });

  it.each([
    ['the other person stays in view', () => [OTHER]],
    ['no face at all is in view', () => []],
  ])('gives the user up on the 30th frame without them when %s', (_name, withoutUser) => {
    const selector = new ClockedSelector();
    selector.next([USER, OTHER]);
    for (let i = 1; i <= 29; i += 1) expect(selector.next(withoutUser())).toBeNull();
    expect(selector.missingFrames).toBe(29);
    // The 30th frame without the user: whoever is in view now becomes the user.
    expect(selector.next([OTHER])).toBe(0);
    expect(selector.missingFrames).toBe(0);
    expect(selector.anchor).toEqual(computeFaceAnchor(OTHER));
  });

  it('counts the user back in as soon as they return within 29 frames', () => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    for (let i = 0; i < 29; i += 1) selector.next([OTHER]);
    expect(selector.next([OTHER, USER])).toBe(1);
    expect(selector.missingFrames).toBe(0);
    for (let i = 0; i < 29; i += 1) expect(selector.next([OTHER])).toBeNull();
  });

  it.each([
    // A slow page (5 frames a second) without the user in view: two seconds are ten frames, not thirty.
    ['on the 10th frame 200 ms apart', 10, 0],
    ['on the 9th frame 200 ms apart', 9, null],
  ])('gives the user up once they have been missing for two seconds: %s', (_name, frames, last) => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    const moved = face(0.5 + 0.3, 0.46, 0.2);
    const answers = Array.from({ length: frames }, () => selector.next([moved], 200));
    expect(answers.slice(0, -1).every((answer) => answer === null)).toBe(true);
    expect(answers.at(-1)).toBe(last);
  });

  it('measures the missing seconds from the last frame the user was seen', () => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    selector.next([USER], 5000);
    for (let i = 0; i < 19; i += 1) expect(selector.next([OTHER], 105)).toBeNull();
    expect(selector.next([OTHER], 5)).toBe(0);
  });

  it.each([
    // 0.3 of the frame away: beyond the 0.22 allowed between frames, within a second's 1.0 of travel.
    ['not after a gap of 200 ms', 200, null],
    ['after a gap of 350 ms', 350, 0],
    ['after a first detection that took 0.9 s', 900, 0],
  ])('takes a face that moved during a stall as the user: %s', (_name, gapMs, expected) => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    expect(selector.next([face(0.5 + 0.3, 0.46, 0.2)], gapMs)).toBe(expected);
    if (expected === null) return;
    // The anchor moved to the face, so the next frames at the usual rate keep it.
    expect(selector.anchor!.x).toBeCloseTo(0.8, 12);
    for (let i = 0; i < 5; i += 1) expect(selector.next([face(0.81 + 0.01 * i, 0.46, 0.2)])).toBe(0);
  });

  it('after a stall with somebody else in view keeps the usual reach for a user who moved beyond it', () => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    expect(selector.next([face(0.1, 0.46, 0.34), face(0.75, 0.46, 0.2)], 1000)).toBeNull();
    expect(selector.anchor).toEqual(computeFaceAnchor(USER));
  });

  // The user tracked at the working rate with a bystander 0.36 away; one frame after a gap misses the user.
  const BYSTANDER = face(0.86, 0.46, 0.2);
  const leadIns: [string, (selector: ClockedSelector) => void][] = [
    ['beside the user in the frame before', () => undefined],
    // A detector at a low rate misses faces now and then: the bystander was not in the last frame.
    ['missed in the frame before', (selector) => expect(selector.next([USER])).toBe(0)],
  ];
  describe.each(leadIns)('with the bystander %s', (_lead, leadIn) => {
    it.each([33, 150, 400, 600, 1500])(
      'a gap of %i ms gives nobody for that frame and the user on the next',
      (gapMs) => {
        const selector = new ClockedSelector();
        for (let i = 0; i < 10; i += 1) expect(selector.next([BYSTANDER, USER])).toBe(1);
        leadIn(selector);
        expect(selector.next([BYSTANDER], gapMs)).toBeNull();
        for (let i = 0; i < 5; i += 1) expect(selector.next([BYSTANDER, USER])).toBe(1);
        expect(selector.anchor!.x).toBeCloseTo(0.5, 12);
      },
    );
  });

  it.each([
    ['1999 ms', 1999, null],
    ['2 s', 2000, 0],
  ])('widens the reach after a stall again once nobody was beside the user for %s', (_name, sinceCrowdMs, expected) => {
    const selector = new ClockedSelector();
    selector.next([OTHER, USER]);
    // The user alone at the usual rate until the stall ends `sinceCrowdMs` after the last bystander.
    const stallMs = 900;
    let elapsed = 0;
    while (elapsed + 33 + stallMs <= sinceCrowdMs) {
      expect(selector.next([USER])).toBe(0);
      elapsed += 33;
    }
    expect(selector.next([face(0.5 + 0.3, 0.46, 0.2)], sinceCrowdMs - elapsed)).toBe(expected);
  });

  it('chooses afresh after reset', () => {
    const selector = new ClockedSelector();
    selector.next([USER]);
    selector.reset();
    expect(selector.anchor).toBeNull();
    expect(selector.next([OTHER])).toBe(0);
  });
});

describe('selectPrimaryHand', () => {
  it('is none without hands', () => {
    expect(selectPrimaryHand([], null)).toBeNull();
  });

  it('prefers the larger hand, whatever the face', () => {
    const small = buildHand({ wrist: { x: 0.5, y: 0.7 }, palmLength: 0.06 });
    const large = buildHand({ wrist: { x: 0.9, y: 0.9 }, palmLength: 0.16 });
    expect(selectPrimaryHand([small, large], computeFaceAnchor(USER))).toEqual(large);
  });

  it('between hands of one size takes the one nearer the face, or the first without a face', () => {
    const near = buildHand({ wrist: { x: 0.55, y: 0.8 }, palmLength: 0.1 });
    const far = buildHand({ wrist: { x: 0.05, y: 0.95 }, palmLength: 0.1 });
    expect(selectPrimaryHand([far, near], computeFaceAnchor(USER))).toEqual(near);
    expect(selectPrimaryHand([far, near], null)).toEqual(far);
  });

  it('returns a copy that the caller may keep while the landmarker reuses its lists', () => {
    const hand = buildHand();
    const chosen = selectPrimaryHand([hand], null)!;
    expect(chosen).not.toBe(hand);
    expect(chosen[0]).not.toBe(hand[0]);
    expect(chosen).toEqual(hand);
  });
});
