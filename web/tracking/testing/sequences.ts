/**
 * Recorded-style frame sequences: a face (and optionally a hand) with small deterministic jitter,
 * one frame every 33 ms, built from segments of poses.
 */
import { faceFrame, NO_FACE, type FaceFrameOptions } from './face';
import { handFrame, NO_HAND, type HandOptions } from './hand';
import type { ChainFrame } from './stageChain';

/** A small seeded generator (mulberry32), so every run sees the same "recording". */
export function seededJitter(seed: number, amplitude: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    const unit = ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    return (unit * 2 - 1) * amplitude;
  };
}

export interface Segment {
  frames: number;
  /** null: no face in view. */
  face?: FaceFrameOptions | null;
  /** null or absent: no hand in view. */
  hand?: HandOptions | null;
}

export function buildSequence(
  segments: readonly Segment[],
  { stepMs = 33, startMs = 0, seed = 7, jitter = 0.0004 } = {},
): ChainFrame[] {
  const noise = seededJitter(seed, jitter);
  const frames: ChainFrame[] = [];
  for (const segment of segments) {
    for (let i = 0; i < segment.frames; i += 1) {
      const rotation = segment.face?.rotation ?? {};
      const face =
        segment.face === null
          ? NO_FACE
          : faceFrame({
              jitter: noise,
              ...segment.face,
              // Head-pose estimates wobble by a few milliradians from frame to frame.
              rotation: {
                yaw: (rotation.yaw ?? 0) + noise() * 5,
                pitch: (rotation.pitch ?? 0) + noise() * 5,
                roll: (rotation.roll ?? 0) + noise() * 5,
              },
            });
      const hand = segment.hand ? handFrame(segment.hand) : NO_HAND;
      frames.push({ face, hand, tMs: startMs + frames.length * stepMs });
    }
  }
  return frames;
}

/** The first time each gesture fired, by key. */
export function firstFiring(
  steps: ReadonlyArray<{ events: ReadonlyArray<{ key: string; firedAt: number }> }>,
): Map<string, number> {
  const fired = new Map<string, number>();
  for (const step of steps) for (const e of step.events) if (!fired.has(e.key)) fired.set(e.key, e.firedAt);
  return fired;
}
