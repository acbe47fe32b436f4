/**
 * Who writes `trackingCheck`. Two things load the tracking engine and report on it: the self-check
 * (at connection and from "Retry") and every start of control or calibration. They may overlap,
 * since a start can come from the tray or the shortcut while a self-check runs, and a stop can
 * leave a start's load running while the next start begins its own; none may overwrite the field
 * with an older answer, and none may leave it at "CHECKING" once nothing loads:
 * - a start's engine load owns the field while it runs; a self-check that ends meanwhile keeps its
 *   outcome aside instead of showing it;
 * - a load that ends with an outcome shows it and retires every self-check still running;
 * - a load that a stop abandoned shows what is known by then: the outcome a self-check kept
 *   aside; else "CHECKING" while a self-check still runs, which then reports itself; else its own
 *   success (the engine did load), else the last outcome of any load or check. When nothing is
 *   known (a first load abandoned, whose failure may be the stop's own doing), the caller runs
 *   the self-check again.
 */
import type { ControllerContext } from '../context/context';
import type { EngineLoad } from '../context/engineLoad';
import type { ControllerState, TrackingCheck } from '../context/state';

type Outcome = Exclude<TrackingCheck, 'CHECKING'>;

export function beginEngineLoad(ctx: ControllerContext): EngineLoad {
  const load: EngineLoad = { selfCheckReport: null };
  ctx.controller.engineLoad = load;
  ctx.store.patch({ trackingCheck: 'CHECKING' });
  return load;
}

/**
 * Ends a start's engine load with what its `initialize` gave. Answers true when the field is left
 * with nothing known and no check under way, so the caller must run the self-check.
 */
export function endEngineLoad(ctx: ControllerContext, load: EngineLoad, outcome: Outcome, abandoned: boolean): boolean {
  const { controller } = ctx;
  // An abandoned load that failed may have failed because the stop closed its session.
  const known: Outcome | null = abandoned && outcome === 'ERROR' ? null : outcome;
  if (known !== null) controller.trackingOutcome = known;
  if (controller.engineLoad !== load) return false;
  controller.engineLoad = null;
  if (!abandoned) {
    retireSelfChecks(ctx);
    ctx.store.patch({ trackingCheck: outcome });
    return false;
  }
  if (load.selfCheckReport) {
    ctx.store.patch(load.selfCheckReport);
    return false;
  }
  // A self-check still running shows "CHECKING" and reports to the field itself now.
  if (controller.selfCheckUnderWay) return false;
  const shown = known ?? controller.trackingOutcome;
  if (shown === null) return true;
  ctx.store.patch({ trackingCheck: shown });
  return false;
}

/** Marks a self-check run as the latest under way; answers the test of it still being that. */
export function beginSelfCheck(ctx: ControllerContext): () => boolean {
  const run = ++ctx.controller.selfCheckRun;
  ctx.controller.selfCheckUnderWay = true;
  return () => run === ctx.controller.selfCheckRun;
}

function retireSelfChecks(ctx: ControllerContext): void {
  ctx.controller.selfCheckRun += 1;
  ctx.controller.selfCheckUnderWay = false;
}

/** The latest self-check's outcome: shown at once, or kept aside while a start's engine load runs. */
export function reportSelfCheck(
  ctx: ControllerContext,
  report: Partial<ControllerState> & { trackingCheck: Outcome },
): void {
  const { controller } = ctx;
  controller.selfCheckUnderWay = false;
  controller.trackingOutcome = report.trackingCheck;
  const load = controller.engineLoad;
  if (load) load.selfCheckReport = report;
  else ctx.store.patch(report);
}
