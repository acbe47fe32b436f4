/** Engine snapshots for tests of what consumes them (the calibration wizard, the dispatch). */
import type { EngineSnapshot } from '../gestureEngine';
import type { BaselineState, FiredGesture, FrameFeatures } from '../types';
import { frameFeatures } from './features';

/** A baseline that has finished learning: 30 samples, small jitter on every axis. */
export function readyBaseline(overrides: Partial<BaselineState> = {}): BaselineState {
  return {
    eyeX: 0.01,
    eyeY: -0.02,
    headYaw: 0.03,
    headPitch: -0.04,
    headRoll: 0.05,
    eyeXNoise: 0.003,
    eyeYNoise: 0.003,
    headYawNoise: 0.004,
    headPitchNoise: 0.004,
    headRollNoise: 0.004,
    trackingQuality: 0.85,
    samples: 30,
    ready: true,
    ...overrides,
  };
}

/** A baseline still learning, with `samples` accepted frames so far. */
export function learningBaseline(samples: number, overrides: Partial<BaselineState> = {}): BaselineState {
  return readyBaseline({ samples, ready: false, ...overrides });
}

export interface SnapshotPlan {
  features?: Partial<FrameFeatures>;
  baseline?: BaselineState;
  events?: FiredGesture[];
  timestamp?: number;
  fps?: number;
}

/** One snapshot with a ready baseline and a still, centred face unless the plan says otherwise. */
export function engineSnapshot(plan: SnapshotPlan = {}): EngineSnapshot {
  return {
    timestamp: plan.timestamp ?? 0,
    features: frameFeatures(plan.features),
    baseline: plan.baseline ?? readyBaseline(),
    candidates: [],
    runtime: [],
    events: plan.events ?? [],
    fps: plan.fps ?? 30,
  };
}
