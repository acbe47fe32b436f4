/**
 * The per-frame pipeline: features, smoothing, the neutral baseline, candidate detection,
 * conflict resolution and the hold-and-cooldown state machine. No timers and no I/O: everything
 * is driven by `process` and the configuration calls.
 */
import { detectCandidates } from './candidates';
import { resolveConflicts } from './conflicts';
import { AXIS_MULTIPLIER_KEYS, mergeEngineConfig, type EngineConfig, type EngineConfigPatch } from './engineConfig';
import { FeatureFilter } from './featureFilter';
import { computeFrameFeatures } from './frameFeatures';
import { GestureStateMachine } from './gestureStateMachine';
import { NeutralBaseline } from './neutralBaseline';
import type {
  BaselineState,
  FaceFrameInput,
  FiredGesture,
  FrameFeatures,
  GestureCandidate,
  GestureRuntime,
  HandFrameInput,
} from './types';
import type { GestureKey } from './vocabulary';

/** The engine's output for one processed frame. */
export interface EngineSnapshot {
  timestamp: number;
  /** Centred features with the six signed axes already multiplied by `axisMultipliers`. */
  features: FrameFeatures;
  /** The baseline after this frame's update (a copy). */
  baseline: BaselineState;
  /** The 32 candidates after conflict resolution; empty while the baseline is not ready. */
  candidates: GestureCandidate[];
  /** 32 rows in engine order. */
  runtime: GestureRuntime[];
  /** The gestures that fired in this frame, usually none. */
  events: FiredGesture[];
  fps: number;
}

/** Weight of the newest instantaneous rate in the smoothed frame rate. */
const FPS_SMOOTHING = 0.12;

export class GestureEngine {
  private config: EngineConfig;
  private baseline: NeutralBaseline;
  private readonly stateMachine: GestureStateMachine;
  private readonly filter = new FeatureFilter();
  /** Gestures active after conflict resolution on the previous processed frame. */
  private latched = new Set<GestureKey>();
  private lastTimestamp: number | null = null;
  private fps = 0;

  constructor(patch: EngineConfigPatch = {}) {
    this.config = mergeEngineConfig(undefined, patch);
    this.baseline = new NeutralBaseline(this.config.autoCenterSamples, this.config.autoCenterMaxMovement);
    this.stateMachine = new GestureStateMachine(this.config.activationHoldMs, this.config.cooldownMs);
  }

  /**
   * Merges `patch` over the current configuration. Only a change of the two auto-centre settings
   * restarts anything (the baseline learning); everything else applies from the next frame.
   */
  configure(patch: EngineConfigPatch): void {
    const { autoCenterSamples, autoCenterMaxMovement } = this.config;
    this.config = mergeEngineConfig(this.config, patch);
    this.stateMachine.configure(this.config.activationHoldMs, this.config.cooldownMs);
    if (
      this.config.autoCenterSamples !== autoCenterSamples ||
      this.config.autoCenterMaxMovement !== autoCenterMaxMovement
    ) {
      this.baseline = new NeutralBaseline(this.config.autoCenterSamples, this.config.autoCenterMaxMovement);
      this.filter.reset();
      this.latched.clear();
    }
  }

  /** Relearns the neutral and starts every gesture from IDLE; the frame rate is kept. */
  recenter(): void {
    this.baseline.reset();
    this.filter.reset();
    this.latched.clear();
    this.stateMachine.reset();
  }

  /** `recenter`, and the frame rate starts over. */
  reset(): void {
    this.recenter();
    this.lastTimestamp = null;
    this.fps = 0;
  }

  process(face: FaceFrameInput, hand: HandFrameInput, timestamp: number = performance.now()): EngineSnapshot {
    const filtered = this.filter.update(computeFrameFeatures(face, hand));
    const baselineState = this.baseline.update(filtered);
    const features = this.baseline.apply(filtered);
    for (const axis of AXIS_MULTIPLIER_KEYS) features[axis] *= this.config.axisMultipliers[axis];

    // Detection judges latched gestures against their lowered threshold: the set of the last frame.
    const detected = baselineState.ready ? detectCandidates(features, this.config, this.latched) : [];
    const resolved = resolveConflicts(detected, this.config.singleGestureAtATime);

    if (!baselineState.ready) this.latched.clear();
    for (const candidate of resolved) {
      if (candidate.active) this.latched.add(candidate.key);
      else this.latched.delete(candidate.key);
    }

    // Drift only on frames where nothing was detected at all: a gesture that conflict resolution
    // switched off is still a movement, not a new resting pose.
    if (baselineState.ready && detected.length > 0 && !detected.some((candidate) => candidate.active)) {
      this.baseline.adaptNeutral(filtered);
    }

    const { events, runtime } = this.stateMachine.update(resolved, timestamp);
    this.updateFps(timestamp);

    return {
      timestamp,
      features,
      baseline: baselineState,
      candidates: resolved,
      runtime,
      events,
      fps: this.fps,
    };
  }

  private updateFps(timestamp: number): void {
    if (this.lastTimestamp !== null) {
      // A repeated or earlier timestamp counts as 1 ms apart rather than dividing by zero.
      const instantaneous = 1000 / Math.max(1, timestamp - this.lastTimestamp);
      this.fps = this.fps === 0 ? instantaneous : this.fps * (1 - FPS_SMOOTHING) + instantaneous * FPS_SMOOTHING;
    }
    this.lastTimestamp = timestamp;
  }
}
