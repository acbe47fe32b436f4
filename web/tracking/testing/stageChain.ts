/**
 * Runs frames through the real engine for scenario tests and the benchmark, one recorded step per
 * frame.
 */
import { GestureEngine, type EngineSnapshot } from '../gestureEngine';
import type { EngineConfigPatch } from '../engineConfig';
import type { FaceFrameInput, HandFrameInput } from '../types';

export interface ChainFrame {
  face: FaceFrameInput;
  hand: HandFrameInput;
  tMs: number;
}

export type ChainStep = EngineSnapshot & { tMs: number };

export class StageChain {
  readonly engine: GestureEngine;

  constructor(patch: EngineConfigPatch = {}) {
    this.engine = new GestureEngine(patch);
  }

  step({ face, hand, tMs }: ChainFrame): ChainStep {
    return { ...this.engine.process(face, hand, tMs), tMs };
  }

  run(frames: readonly ChainFrame[]): ChainStep[] {
    return frames.map((frame) => this.step(frame));
  }
}
