/**
 * Runs frames through every stage in engine order (features, filter, baseline, candidates,
 * conflicts, state machine), with the latched set and the neutral drift, for scenario tests and
 * the benchmark.
 */
import { detectCandidates } from '../candidates';
import { resolveConflicts } from '../conflicts';
import {
  AXIS_MULTIPLIER_KEYS,
  mergeEngineConfig,
  type EngineConfig,
  type EngineConfigPatch,
} from '../engineConfig';
import { FeatureFilter } from '../featureFilter';
import { computeFrameFeatures } from '../frameFeatures';
import { GestureStateMachine } from '../gestureStateMachine';
import { NeutralBaseline } from '../neutralBaseline';
import type {
  BaselineState,
  FaceFrameInput,
  FiredGesture,
  FrameFeatures,
  GestureCandidate,
  GestureRuntime,
  HandFrameInput,
} from '../types';
import type { GestureKey } from '../vocabulary';

export interface ChainFrame {
  face: FaceFrameInput;
  hand: HandFrameInput;
  tMs: number;
}

export interface ChainStep {
  tMs: number;
  features: FrameFeatures;
  baseline: BaselineState;
  detected: GestureCandidate[];
  candidates: GestureCandidate[];
  runtime: GestureRuntime[];
  events: FiredGesture[];
}

export class StageChain {
  readonly config: EngineConfig;
  readonly filter = new FeatureFilter();
  readonly baseline: NeutralBaseline;
  readonly stateMachine: GestureStateMachine;
  private latched = new Set<GestureKey>();

  constructor(patch: EngineConfigPatch = {}) {
    this.config = mergeEngineConfig(undefined, patch);
    this.baseline = new NeutralBaseline(this.config.autoCenterSamples, this.config.autoCenterMaxMovement);
    this.stateMachine = new GestureStateMachine(this.config.activationHoldMs, this.config.cooldownMs);
  }

  step({ face, hand, tMs }: ChainFrame): ChainStep {
    const filtered = this.filter.update(computeFrameFeatures(face, hand));
    const baselineState = this.baseline.update(filtered);
    const features = this.baseline.apply(filtered);
    for (const axis of AXIS_MULTIPLIER_KEYS) features[axis] *= this.config.axisMultipliers[axis];

    const detected = baselineState.ready ? detectCandidates(features, this.config, this.latched) : [];
    const candidates = resolveConflicts(detected, this.config.singleGestureAtATime);
    if (!baselineState.ready) this.latched.clear();
    for (const c of candidates) {
      if (c.active) this.latched.add(c.key);
      else this.latched.delete(c.key);
    }
    if (baselineState.ready && detected.length > 0 && !detected.some((c) => c.active)) {
      this.baseline.adaptNeutral(filtered);
    }
    const { events, runtime } = this.stateMachine.update(candidates, tMs);
    return { tMs, features, baseline: baselineState, detected, candidates, runtime, events };
  }

  run(frames: readonly ChainFrame[]): ChainStep[] {
    return frames.map((frame) => this.step(frame));
  }
}
