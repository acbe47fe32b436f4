/** The stop and the pause of control or calibration: the one road by which tracking ends. */
import { releaseCamera } from '../handlers/cameraRelease';
import { setCompactMode } from '../handlers/compact';
import { setTrackingFlag } from '../handlers/trackingFlag';
import type { ControllerContext } from '../context/context';
import { STATUS_TEXTS, activeSeconds } from '../context/controlTexts';
import { setControlActive, type Controller } from '../context/controller';
import type { ControllerState } from '../context/state';

/** The wizard's shown and working values as they are when no calibration runs. */
export function wizardEnded(ctx: ControllerContext): Partial<ControllerState> {
  const { controller } = ctx;
  controller.measuring = false;
  controller.stepSamples = [];
  controller.invalidStreak = 0;
  controller.centredFrames = 0;
  return {
    calibrating: false,
    neutralPhase: false,
    returningToCentre: false,
    calibrationStep: null,
    neutralSamplesShown: 0,
  };
}

/** The stops of each controller that have not ended yet. */
const stopsUnderWay = new WeakMap<Controller, Set<Promise<void>>>();

/**
 * Resolves once no stop is under way; null when none is, so a start that finds none goes on in
 * the same step. A start waits for it: the end of a stop resets the window, which must not land
 * on a start that began meanwhile.
 */
export function stopsSettled(ctx: ControllerContext): Promise<void> | null {
  const pending = stopsUnderWay.get(ctx.controller);
  if (!pending || pending.size === 0) return null;
  return Promise.allSettled([...pending]).then(() => stopsSettled(ctx) ?? undefined);
}

/** Ends control or calibration and frees the camera. */
export function stopTracking(ctx: ControllerContext, statusText: string = STATUS_TEXTS.stopped): Promise<void> {
  const pending = stopsUnderWay.get(ctx.controller) ?? new Set<Promise<void>>();
  stopsUnderWay.set(ctx.controller, pending);
  const stop = stopAndReset(ctx, statusText).finally(() => pending.delete(stop));
  pending.add(stop);
  return stop;
}

async function stopAndReset(ctx: ControllerContext, statusText: string): Promise<void> {
  const { store, controller } = ctx;
  controller.stopCounter += 1;
  releaseCamera(ctx);
  // Control is off in the page, which sends the host no action any more, whatever its flag says.
  await setTrackingFlag(ctx, false).catch(() => undefined);
  if (controller.controlStartedAt !== null) {
    const report = {
      activeSeconds: activeSeconds(ctx.clock.now() - controller.controlStartedAt),
      gestureTriggers: controller.triggerCount,
    };
    controller.controlStartedAt = null;
    controller.triggerCount = 0;
    void ctx.service.reportUsage(report);
  }
  store.patch({
    cameraOn: false,
    activeWindow: null,
    startupProgress: null,
    gestureLine: null,
    actionLine: null,
    facePresent: false,
    handPresent: false,
    engineFps: 0,
    ...wizardEnded(ctx),
    statusText,
  });
  setControlActive(ctx, false);
  if (controller.compact || store.get().compact) await setCompactMode(ctx, false);
}

export async function pauseTracking(ctx: ControllerContext): Promise<void> {
  ctx.store.patch({ errorBanner: null });
  await stopTracking(ctx, STATUS_TEXTS.paused);
}
