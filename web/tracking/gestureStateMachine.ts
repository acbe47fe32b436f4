/**
 * Follows each gesture from frame to frame: a hold starts when its candidate becomes active, one
 * event fires when the hold has lasted the gesture's hold time, and a new hold can begin only after
 * the gesture was released and its cooldown has passed.
 */
import { cooldownFor, holdTimeFor } from './gestureTiming';
import type { FiredGesture, GestureCandidate, GesturePhase, GestureRuntime } from './types';
import { ENGINE_GESTURE_ORDER, type GestureKey } from './vocabulary';

export { cooldownFor, holdTimeFor } from './gestureTiming';

interface GestureState {
  phase: GesturePhase;
  /** Start of the hold (HOLDING, FIRED) or of the cooldown (COOLDOWN); null when IDLE. */
  since: number | null;
  confidence: number;
  /** Set on firing and cleared by the first inactive update: true exactly while FIRED. */
  mustReturnNeutral: boolean;
}

export interface StateMachineUpdate {
  events: FiredGesture[];
  runtime: GestureRuntime[];
}

export class GestureStateMachine {
  private states = new Map<GestureKey, GestureState>();

  constructor(
    private holdMs: number,
    private cooldownMs: number,
  ) {
    this.reset();
  }

  /** New base times apply from the next update on, also to a running hold or cooldown. */
  configure(holdMs: number, cooldownMs: number): void {
    this.holdMs = holdMs;
    this.cooldownMs = cooldownMs;
  }

  reset(): void {
    this.states = new Map(
      ENGINE_GESTURE_ORDER.map((key) => [
        key,
        { phase: 'IDLE', since: null, confidence: 0, mustReturnNeutral: false } satisfies GestureState,
      ]),
    );
  }

  update(candidates: readonly GestureCandidate[], nowMs: number): StateMachineUpdate {
    const byKey = new Map<GestureKey, GestureCandidate>();
    for (const candidate of candidates) if (!byKey.has(candidate.key)) byKey.set(candidate.key, candidate);

    const events: FiredGesture[] = [];
    const runtime: GestureRuntime[] = [];
    for (const key of ENGINE_GESTURE_ORDER) {
      const state = this.states.get(key)!;
      const candidate = byKey.get(key);
      const holdMs = holdTimeFor(key, this.holdMs);
      const cooldownMs = cooldownFor(key, this.cooldownMs);
      state.confidence = candidate?.confidence ?? 0;
      let fired = false;
      if (candidate?.active === true) fired = this.stepActive(state, nowMs, holdMs, cooldownMs);
      else this.stepInactive(state, nowMs, cooldownMs);
      if (fired) {
        events.push({ key, confidence: state.confidence, startedAt: state.since!, firedAt: nowMs });
      }
      runtime.push({
        key,
        phase: state.phase,
        progress: progressOf(state, nowMs, holdMs),
        confidence: state.confidence,
        since: state.since,
      });
    }
    return { events, runtime };
  }

  /** Returns true when the hold completes in this update. */
  private stepActive(state: GestureState, nowMs: number, holdMs: number, cooldownMs: number): boolean {
    switch (state.phase) {
      case 'FIRED':
        // Once per hold, however long it is held.
        return false;
      case 'COOLDOWN':
        if (nowMs - state.since! >= cooldownMs) {
          state.phase = 'HOLDING';
          state.since = nowMs;
        }
        return false;
      case 'IDLE':
        state.phase = 'HOLDING';
        state.since = nowMs;
        return false;
      case 'HOLDING':
        if (nowMs - state.since! < holdMs) return false;
        state.phase = 'FIRED';
        state.mustReturnNeutral = true;
        return true;
    }
  }

  private stepInactive(state: GestureState, nowMs: number, cooldownMs: number): void {
    switch (state.phase) {
      case 'FIRED':
        // The cooldown runs from the release.
        state.phase = 'COOLDOWN';
        state.mustReturnNeutral = false;
        state.since = nowMs;
        return;
      case 'HOLDING':
        state.phase = 'IDLE';
        state.since = null;
        return;
      case 'COOLDOWN':
        if (nowMs - state.since! >= cooldownMs) {
          state.phase = 'IDLE';
          state.since = null;
        }
        return;
      case 'IDLE':
        return;
    }
  }
}

function progressOf(state: GestureState, nowMs: number, holdMs: number): number {
  switch (state.phase) {
    case 'HOLDING':
      // Kept within 0..1 also when a frame time runs backwards.
      return Math.max(0, Math.min(1, (nowMs - state.since!) / Math.max(1, holdMs)));
    case 'FIRED':
      return 1;
    default:
      return 0;
  }
}
