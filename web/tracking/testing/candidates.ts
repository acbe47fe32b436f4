/** Candidate lists and timelines for the conflict and state-machine tests. */
import type { GestureCandidate } from '../types';
import { ENGINE_GESTURE_ORDER, type GestureKey } from '../vocabulary';

export function candidate(key: GestureKey, confidence: number, active = true): GestureCandidate {
  return { key, active, confidence, value: confidence };
}

/** All 32 gestures in engine order: the given ones active with their confidence, the rest inactive. */
export function candidatesWith(active: Partial<Record<GestureKey, number>> = {}): GestureCandidate[] {
  return ENGINE_GESTURE_ORDER.map((key) => (key in active ? candidate(key, active[key]!) : candidate(key, 0, false)));
}

export function activeKeys(candidates: readonly GestureCandidate[]): GestureKey[] {
  return candidates.filter((c) => c.active).map((c) => c.key);
}

export interface TimelineFrame {
  tMs: number;
  candidates: GestureCandidate[];
}

/**
 * One frame every `stepMs` from `startMs`; `pattern` says, per frame, whether `key` is active
 * ("x") or not ("."), e.g. "xxxx.xx".
 */
export function timeline(
  key: GestureKey,
  pattern: string,
  { stepMs = 33, startMs = 0, confidence = 0.8 } = {},
): TimelineFrame[] {
  return [...pattern].map((mark, index) => ({
    tMs: startMs + index * stepMs,
    candidates: mark === 'x' ? [candidate(key, confidence)] : [],
  }));
}
