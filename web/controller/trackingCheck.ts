/**
 * Who writes `trackingCheck`. Two things load the tracking engine and report on it: the self-check
 * (at connection and from "Retry") and every start of control or calibration. They may overlap,
 * since a start can come from the tray or the shortcut while a self-check runs, and neither may
 * overwrite the other with an older answer:
 * - a start's engine load owns the field while it runs; a self-check that ends meanwhile keeps its
 *   outcome aside instead of showing it;
 * - a load that ends with an outcome shows it and retires every self-check still running;
 * - a load that a stop abandoned puts back what the self-check last said, else what it found.
 */
import type { ControllerContext } from './context';
import type { EngineLoad } from './engineLoad';
import type { ControllerState } from './state';

export function beginEngineLoad(ctx: ControllerContext): EngineLoad {
  const load: EngineLoad = { found: ctx.store.get().trackingCheck, selfCheckReport: null };
  ctx.controller.engineLoad = load;
  ctx.store.patch({ trackingCheck: 'CHECKING' });
  return load;
}

/** Ends a start's engine load with its outcome, or with none when a stop abandoned it. */
export function endEngineLoad(ctx: ControllerContext, load: EngineLoad, outcome: 'READY' | 'ERROR' | null): void {
  if (ctx.controller.engineLoad !== load) return;
  ctx.controller.engineLoad = null;
  if (outcome === null) {
    ctx.store.patch(load.selfCheckReport ?? { trackingCheck: load.found });
    return;
  }
  ctx.controller.selfCheckRun += 1;
  ctx.store.patch({ trackingCheck: outcome });
}

/** A self-check's outcome: shown at once, or kept aside while a start's engine load runs. */
export function reportSelfCheck(ctx: ControllerContext, report: Partial<ControllerState>): void {
  const load = ctx.controller.engineLoad;
  if (load) load.selfCheckReport = report;
  else ctx.store.patch(report);
}
