/** The calibration wizard. */
import type { EngineSnapshot } from '../tracking/gestureEngine';
import type { ControllerContext, TrackingSessionHandle } from './context';

export async function startCalibration(_ctx: ControllerContext): Promise<void> {}

/** The calibration branch of the snapshot handler. */
export function handleCalibrationSnapshot(
  _ctx: ControllerContext,
  _session: TrackingSessionHandle,
  _snapshot: EngineSnapshot,
): void {}

export function skipCalibrationStep(_ctx: ControllerContext): void {}

export async function cancelCalibration(_ctx: ControllerContext): Promise<void> {}
