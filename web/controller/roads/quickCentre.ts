/** Quick centre: the running session learns the neutral pose again, and any calibration step ends. */
import type { ControllerContext } from '../context/context';
import { START_TEXTS, STATUS_TEXTS } from '../context/controlTexts';
import { wizardEnded } from './trackingStop';

export function quickCentre(ctx: ControllerContext): void {
  const session = ctx.controller.trackingSession;
  if (!session || !ctx.store.get().cameraOn) return;
  ctx.store.patch({ ...wizardEnded(ctx), stepCount: 0, calibrationMessage: START_TEXTS.quickCentre });
  session.recenter();
  ctx.store.patch({ statusText: STATUS_TEXTS.centring });
}
