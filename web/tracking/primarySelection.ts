/**
 * Which of the detected faces is the user and which hand is theirs. The face choice follows the
 * user's face from frame to frame by its position and size, so that somebody else walking into
 * view does not take over; it gives up on the user only after a run of frames without them, or
 * after a time without them, since a slow or stalled page would otherwise hold on to a place the
 * user has long left and ignore them for seconds. Across a stall (a long gap between two processed
 * frames, such as the first detection of a session) the user may have moved far, so the distance a
 * face may have moved and still be theirs grows with the gap, but only while the user is alone in
 * view: a frame that misses the user beside somebody else must not hand the user's place to them.
 */
import { FACE_LANDMARKS } from './faceLandmarks';
import { clamp, distance2d, landmarkAt, type LandmarkList, type LandmarkPoint } from './math';

/** A face's position and size in the landmarks' normalised image coordinates. */
export interface FaceAnchor {
  x: number;
  y: number;
  size: number;
}

/** Frames in a row without the user's face after which any face may become the user. */
export const PRIMARY_FACE_PATIENCE_FRAMES = 30;
/**
 * The patience in time: twice what 30 frames take at the working rate of 30 a second, so that the
 * frame count decides at the usual rates and time only on a slow or stalled page.
 */
export const PRIMARY_FACE_PATIENCE_MS = 2000;
const MIN_FACE_EXTENT = 0.01;
/** The user's face sits near here in the usual framing. */
const FRAMING_CENTRE: LandmarkPoint = { x: 0.5, y: 0.46 };
const FRAMING_RADIUS = 0.62;
const FULL_FACE_SIZE = 0.34;
const MAX_ANCHOR_DISTANCE = 0.22;
/**
 * How far (in frame widths a second) the user's face may travel between two processed frames: a
 * quick head movement. It widens the distance above only for gaps longer than 220 ms.
 */
const FACE_TRAVEL_PER_SECOND = 1;
const MIN_SIZE_RATIO = 0.45;
const ANCHOR_SMOOTHING = 0.28;
const FULL_HAND_SIZE = 0.16;
const HAND_FACE_RADIUS = 0.78;

export function computeFaceAnchor(landmarks: LandmarkList | null | undefined): FaceAnchor | null {
  const cheekRight = landmarkAt(landmarks, FACE_LANDMARKS.cheekRight);
  const cheekLeft = landmarkAt(landmarks, FACE_LANDMARKS.cheekLeft);
  const forehead = landmarkAt(landmarks, FACE_LANDMARKS.forehead);
  const chin = landmarkAt(landmarks, FACE_LANDMARKS.chin);
  if (!cheekRight || !cheekLeft || !forehead || !chin) return null;
  const width = distance2d(cheekLeft, cheekRight);
  const height = distance2d(chin, forehead);
  if (width < MIN_FACE_EXTENT || height < MIN_FACE_EXTENT) return null;
  return {
    x: (cheekLeft.x + cheekRight.x) / 2,
    y: (forehead.y + chin.y) / 2,
    size: Math.sqrt(width * height),
  };
}

/** Wrist to the middle finger's base; 0 when either point is missing. */
export function computeHandSize(landmarks: LandmarkList | null | undefined): number {
  const wrist = landmarkAt(landmarks, 0);
  const middleBase = landmarkAt(landmarks, 9);
  return wrist && middleBase ? distance2d(wrist, middleBase) : 0;
}

export function computePalmCentre(landmarks: LandmarkList | null | undefined): LandmarkPoint | null {
  const points = [0, 5, 9, 17].map((index) => landmarkAt(landmarks, index));
  if (points.some((point) => !point)) return null;
  const present = points as LandmarkPoint[];
  return {
    x: present.reduce((sum, p) => sum + p.x, 0) / present.length,
    y: present.reduce((sum, p) => sum + p.y, 0) / present.length,
  };
}

function framingNearness(anchor: FaceAnchor): number {
  return clamp(1 - distance2d(anchor, FRAMING_CENTRE) / FRAMING_RADIUS);
}

/** Index of the highest score; the lower index wins a tie. */
function bestOf<T>(items: readonly T[], score: (item: T) => number): T {
  let best = items[0];
  let bestScore = score(best);
  for (let i = 1; i < items.length; i += 1) {
    const itemScore = score(items[i]);
    if (itemScore > bestScore) {
      best = items[i];
      bestScore = itemScore;
    }
  }
  return best;
}

interface AnchoredFace {
  index: number;
  anchor: FaceAnchor;
}

/** Follows the user's face across frames; one instance per tracking session. */
export class PrimaryFaceSelector {
  private primaryFaceAnchor: FaceAnchor | null = null;
  private primaryFaceMissingFrames = 0;
  private primaryFaceSeenAt = 0;
  private lastFrameTimeMs: number | null = null;
  /** The last frame with two faces or more, so with somebody beside the user; null when none since the reset. */
  private crowdSeenAt: number | null = null;

  /** The user's face position after the latest choice, or null when it is not known. */
  get anchor(): FaceAnchor | null {
    return this.primaryFaceAnchor ? { ...this.primaryFaceAnchor } : null;
  }

  get missingFrames(): number {
    return this.primaryFaceMissingFrames;
  }

  reset(): void {
    this.primaryFaceAnchor = null;
    this.primaryFaceMissingFrames = 0;
    this.primaryFaceSeenAt = 0;
    this.lastFrameTimeMs = null;
    this.crowdSeenAt = null;
  }

  /**
   * The index of the user's face among the faces of the frame at `frameTimeMs`, or null when it is
   * not in view. Frame times only move forward between resets.
   */
  select(faces: readonly (LandmarkList | null | undefined)[], frameTimeMs: number): number | null {
    const gapMs = this.lastFrameTimeMs === null ? 0 : frameTimeMs - this.lastFrameTimeMs;
    this.lastFrameTimeMs = frameTimeMs;
    const anchored: AnchoredFace[] = [];
    faces.forEach((landmarks, index) => {
      const anchor = computeFaceAnchor(landmarks);
      if (anchor) anchored.push({ index, anchor });
    });
    if (anchored.length === 0) {
      this.countMissingFrame(frameTimeMs);
      return null;
    }
    if (anchored.length > 1) this.crowdSeenAt = frameTimeMs;

    const previous = this.primaryFaceAnchor;
    if (previous) {
      const reach = this.aloneInView(frameTimeMs)
        ? Math.max(MAX_ANCHOR_DISTANCE, (FACE_TRAVEL_PER_SECOND * gapMs) / 1000)
        : MAX_ANCHOR_DISTANCE;
      const matchOf = ({ anchor }: AnchoredFace) => {
        const distance = distance2d(anchor, previous);
        const sizeRatio = Math.min(anchor.size, previous.size) / Math.max(0.001, Math.max(anchor.size, previous.size));
        const score =
          0.66 * clamp(1 - distance / reach) +
          0.22 * clamp((sizeRatio - MIN_SIZE_RATIO) / (1 - MIN_SIZE_RATIO)) +
          0.05 * framingNearness(anchor) +
          0.07 * clamp(anchor.size / FULL_FACE_SIZE);
        return { distance, sizeRatio, score };
      };
      const winner = bestOf(anchored, (face) => matchOf(face).score);
      const { distance, sizeRatio } = matchOf(winner);
      if (distance <= reach && sizeRatio >= MIN_SIZE_RATIO) {
        this.primaryFaceMissingFrames = 0;
        this.primaryFaceSeenAt = frameTimeMs;
        // Smoothing steadies a face that jitters in place; a face met only across a stall is at a new
        // place, and a smoothed anchor would leave it out of reach in the next frame.
        const smoothing = distance <= MAX_ANCHOR_DISTANCE ? ANCHOR_SMOOTHING : 1;
        this.primaryFaceAnchor = {
          x: previous.x + (winner.anchor.x - previous.x) * smoothing,
          y: previous.y + (winner.anchor.y - previous.y) * smoothing,
          size: previous.size + (winner.anchor.size - previous.size) * smoothing,
        };
        return winner.index;
      }
      // Somebody else is in view but not the user: wait for the user before switching.
      if (!this.countMissingFrame(frameTimeMs)) return null;
    }

    const chosen = bestOf(
      anchored,
      ({ anchor }) => 0.74 * clamp(anchor.size / FULL_FACE_SIZE) + 0.26 * framingNearness(anchor),
    );
    this.primaryFaceMissingFrames = 0;
    this.primaryFaceSeenAt = frameTimeMs;
    this.primaryFaceAnchor = { ...chosen.anchor };
    return chosen.index;
  }

  /**
   * Whether the one face in view can only be the user. Somebody seen beside the user within the
   * patience time may still be there with the detector missing the user now (a frame at a low rate
   * misses faces often), and a face at their place is theirs, not the user's after a stall.
   */
  private aloneInView(frameTimeMs: number): boolean {
    return this.crowdSeenAt === null || frameTimeMs - this.crowdSeenAt >= PRIMARY_FACE_PATIENCE_MS;
  }

  /** Counts a frame without the user; true when the user is given up and the anchor forgotten. */
  private countMissingFrame(frameTimeMs: number): boolean {
    this.primaryFaceMissingFrames += 1;
    const missingMs = frameTimeMs - this.primaryFaceSeenAt;
    if (this.primaryFaceMissingFrames >= PRIMARY_FACE_PATIENCE_FRAMES || missingMs >= PRIMARY_FACE_PATIENCE_MS) {
      this.primaryFaceAnchor = null;
      return true;
    }
    return false;
  }
}

/**
 * The user's hand: large hands first, then the one nearest the user's face. Returns a copy of the
 * chosen landmark list, or null when no hand was detected.
 */
export function selectPrimaryHand(hands: readonly LandmarkList[], faceAnchor: FaceAnchor | null): LandmarkList | null {
  if (hands.length === 0) return null;
  const score = (hand: LandmarkList): number => {
    const palm = computePalmCentre(hand);
    const nearness = palm && faceAnchor ? clamp(1 - distance2d(palm, faceAnchor) / HAND_FACE_RADIUS) : 0.5;
    return 0.72 * clamp(computeHandSize(hand) / FULL_HAND_SIZE) + 0.28 * nearness;
  };
  return bestOf(hands, score).map((point) => (point ? { ...point } : point));
}
