/**
 * Hand pose scores from the hand landmarker's 21 points (0 wrist, then four points per finger
 * from the palm outwards). Left and right hands are measured alike.
 */
import { clamp, distance2d, jointAngle, landmarkAt, mean, safeDivide, type LandmarkList } from './math';

export const HAND_POINT_COUNT = 21;

const WRIST = 0;
const THUMB_TIP = 4;
const INDEX_BASE = 5;
const INDEX_TIP = 8;
const MIDDLE_BASE = 9;

/** Base, joint (angle vertex) and tip point of thumb, index, middle, ring and little finger. */
export const FINGER_POINTS = [
  [2, 3, 4],
  [5, 6, 8],
  [9, 10, 12],
  [13, 14, 16],
  [17, 18, 20],
] as const;

/** Extension of thumb, index, middle, ring and little finger, each 0..1 (1 straight). */
export type FingerExtensions = readonly [number, number, number, number, number];

const NO_EXTENSIONS: FingerExtensions = [0, 0, 0, 0, 0];

/** A finger counts as shown from this extension on. */
const EXTENDED_AT = 0.58;

export interface FingerCount {
  count: number;
  confidence: number;
}

function isFullHand(points: LandmarkList | null | undefined): points is LandmarkList {
  return !!points && points.length >= HAND_POINT_COUNT;
}

/** Wrist to the middle finger's base: the hand's unit of size; 0 when either point is missing. */
export function palmLength(points: LandmarkList | null | undefined): number {
  const wrist = landmarkAt(points, WRIST);
  const middleBase = landmarkAt(points, MIDDLE_BASE);
  return wrist && middleBase ? distance2d(wrist, middleBase) : 0;
}

export function fingerExtension(
  points: LandmarkList | null | undefined,
  baseIndex: number,
  jointIndex: number,
  tipIndex: number,
): number {
  const wrist = landmarkAt(points, WRIST);
  const base = landmarkAt(points, baseIndex);
  const joint = landmarkAt(points, jointIndex);
  const tip = landmarkAt(points, tipIndex);
  if (!wrist || !base || !joint || !tip) return 0;
  const bend = clamp((jointAngle(base, joint, tip) - 125) / 45);
  const reach = clamp((safeDivide(distance2d(wrist, tip), distance2d(wrist, joint), 1) - 1.02) / 0.28);
  return bend * 0.72 + reach * 0.28;
}

export function fingerExtensions(points: LandmarkList | null | undefined): FingerExtensions {
  if (!isFullHand(points)) return NO_EXTENSIONS;
  const [thumb, index, middle, ring, little] = FINGER_POINTS.map(([base, joint, tip]) =>
    fingerExtension(points, base, joint, tip),
  );
  return [thumb, index, middle, ring, little];
}

function extendedCount(extensions: FingerExtensions): number {
  let count = 0;
  for (const extension of extensions) if (extension >= EXTENDED_AT) count += 1;
  return count;
}

/** Mean of 1 - extension over index, middle, ring and little finger. */
function fourFingerCurl(extensions: FingerExtensions): number {
  return mean([1 - extensions[1], 1 - extensions[2], 1 - extensions[3], 1 - extensions[4]]);
}

/*
 * The score functions take the extensions as an optional second argument so that one frame's
 * extensions are computed once and shared; by default they are computed from the points.
 */

export function countFingers(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): FingerCount {
  if (!isFullHand(points)) return { count: 0, confidence: 0 };
  // Confidence grows as every finger sits clearly on one side of the threshold and the hand is large.
  const decisiveness = mean(extensions.map((extension) => clamp(Math.abs(extension - EXTENDED_AT) / 0.42)));
  const size = clamp((palmLength(points) - 0.025) / 0.065);
  return { count: extendedCount(extensions), confidence: clamp(decisiveness * 0.78 + size * 0.22) };
}

export function openPalmScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  if (!isFullHand(points)) return 0;
  if (!landmarkAt(points, WRIST) || !landmarkAt(points, MIDDLE_BASE) || palmLength(points) < 0.035) return 0;
  return clamp((extendedCount(extensions) - 2.5) / 2.5) * 0.55 + mean(extensions) * 0.45;
}

export function closedFistScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  if (!isFullHand(points)) return 0;
  return clamp(fourFingerCurl(extensions) * 0.85 + (1 - extensions[0]) * 0.15);
}

function thumbVerticalScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions,
  direction: 'up' | 'down',
): number {
  if (!isFullHand(points)) return 0;
  const wrist = landmarkAt(points, WRIST);
  const thumbTip = landmarkAt(points, THUMB_TIP);
  if (!wrist || !thumbTip) return 0;
  // Image y grows downwards: "up" means the thumb tip has a smaller y than the wrist.
  const rise = direction === 'up' ? wrist.y - thumbTip.y : thumbTip.y - wrist.y;
  const lift = clamp((rise - 0.02) / 0.14);
  return clamp(extensions[0] * 0.42 + fourFingerCurl(extensions) * 0.38 + lift * 0.2);
}

export function thumbsUpScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  return thumbVerticalScore(points, extensions, 'up');
}

export function thumbsDownScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  return thumbVerticalScore(points, extensions, 'down');
}

export function pinchScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  if (!isFullHand(points)) return 0;
  const palm = palmLength(points);
  const thumbTip = landmarkAt(points, THUMB_TIP);
  const indexTip = landmarkAt(points, INDEX_TIP);
  if (palm < 0.025 || !thumbTip || !indexTip) return 0;
  const gap = distance2d(thumbTip, indexTip) / palm;
  const closeness = clamp((0.42 - gap) / 0.28);
  const others = clamp(1 - mean([extensions[2], extensions[3], extensions[4]]) * 0.65);
  return clamp(closeness * 0.82 + others * 0.18);
}

/** -1..1, positive when the index tip lies at larger image x than the index base. */
export function pointDirection(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  if (!isFullHand(points)) return 0;
  const palm = palmLength(points);
  const tip = landmarkAt(points, INDEX_TIP);
  const base = landmarkAt(points, INDEX_BASE);
  if (palm < 0.025 || !tip || !base) return 0;
  const dx = (tip.x - base.x) / palm;
  const dy = (tip.y - base.y) / palm;
  const reach = clamp((Math.abs(dx) - 0.34) / 0.72);
  // How much the finger points sideways rather than up or down.
  const level = clamp((Math.abs(dx) - Math.abs(dy) * 1.12 + 0.08) / 0.72);
  const curl = mean([1 - extensions[2], 1 - extensions[3], 1 - extensions[4]]);
  // A fully stretched thumb reads as an open hand, not as pointing.
  const thumbGate = clamp(1 - Math.max(0, extensions[0] - 0.76) / 0.24);
  const magnitude = clamp(extensions[1] * 0.42 + curl * 0.33 + reach * 0.15 + level * 0.1) * thumbGate;
  // 0 - 0 keeps a zero result positive whichever way dx points.
  return dx < 0 ? 0 - magnitude : magnitude;
}

export function peaceSignScore(
  points: LandmarkList | null | undefined,
  extensions: FingerExtensions = fingerExtensions(points),
): number {
  if (!isFullHand(points)) return 0;
  const [thumb, index, middle, ring, little] = extensions;
  // Best with a half-extended thumb, 0.65 for a fully extended or fully bent one.
  const thumbPart = 0.65 + 0.35 * (1 - Math.abs(thumb - 0.5) * 2);
  return clamp(((index + middle) / 2) * 0.47 + ((1 - ring + (1 - little)) / 2) * 0.43 + thumbPart * 0.1);
}
