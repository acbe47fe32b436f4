/**
 * The start of control, and the toggle of the start button, the shortcut and the tray. One start
 * runs at a time; each awaited step gives way to a stop (startGuard.ts), and what a failed start
 * opened is released by a stop.
 */
import { isCalibrationComplete } from '../../calibration/calibrationProfile';
import { gesturesToEnable } from '../../controls/enabledGestures';
import { pickControlSet } from '../../controls/selection';
import type { BootstrapData } from '../../service/serviceTypes';
import { setCompactMode } from '../handlers/compact';
import type { ControllerContext } from '../context/context';
import { setControlActive } from '../context/controller';
import {
  OVERLAY_HIDE_DELAY_MS,
  START_TEXTS,
  STATUS_TEXTS,
  failureMessage,
  startFailureTexts,
  startupProgress,
} from '../context/controlTexts';
import { controlSetList } from '../context/derived';
import { isSignedOut, showSignedOut } from '../handlers/signedOut';
import { isStartAbandoned, markStart, startsRunning, stopWatch } from '../handlers/startGuard';
import { resendTrackingFlag, setTrackingFlag } from '../handlers/trackingFlag';
import { openTracking, showStep } from './trackingOpening';
import { pauseTracking, stopTracking, stopsSettled } from './trackingStop';

/** True when control is on at the end. */
export async function startControl(ctx: ControllerContext): Promise<boolean> {
  const { store, controller } = ctx;
  const shown = store.get();
  // One start at a time, of either kind; the instant count, since React state would lag.
  if (shown.controlActive || shown.cameraOn || shown.startupProgress || startsRunning(ctx)) return false;
  if (!isCalibrationComplete(shown.currentCalibration)) {
    store.patch({ errorBanner: START_TEXTS.calibrationRequired });
    return false;
  }
  const done = markStart(ctx, 'CONTROL');
  const checkNotStopped = stopWatch(ctx);
  try {
    store.patch({ errorBanner: null });
    showStep(ctx, 'CONTROL', 'CHECKING_ACCOUNT');
    // A stop still under way ends first: its reset of the window must not land on this start.
    const stopping = stopsSettled(ctx);
    if (stopping) {
      await stopping;
      checkNotStopped();
      showStep(ctx, 'CONTROL', 'CHECKING_ACCOUNT');
    }

    let bootstrap: BootstrapData;
    try {
      bootstrap = await ctx.service.fetchBootstrap();
    } catch (reason) {
      // The account is gone whether or not a stop overtook this start meanwhile.
      if (isSignedOut(reason)) showSignedOut(ctx);
      checkNotStopped();
      store.patch({ startupProgress: null });
      if (!isSignedOut(reason)) store.patch({ errorBanner: failureMessage(reason) ?? START_TEXTS.offline });
      return false;
    }
    checkNotStopped();
    showStep(ctx, 'CONTROL', 'ACCOUNT_READY');
    store.patch({ bootstrap });

    try {
      const opened = await openTracking(ctx, 'CONTROL', bootstrap, store.get().currentCalibration);
      checkNotStopped();

      // An unreadable foreground window counts as none; the polling reads it again.
      const activeWindow = await ctx.bridge.getActiveWindowInfo().catch(() => null);
      checkNotStopped();
      store.patch({ activeWindow: activeWindow ?? null });

      const set = pickControlSet(controlSetList(bootstrap), store.get().selectedControlSetId) ?? null;
      store.patch({ selectedControlSetId: set?.id ?? null });
      controller.activeControlSet = set;
      opened.session.configureEngine({ enabledGestures: gesturesToEnable(set, bootstrap, opened.calibration) });
      showStep(ctx, 'CONTROL', 'STARTING_CONTROLS');

      await setTrackingFlag(ctx, true);
      try {
        checkNotStopped();
      } catch (abandoned) {
        // The stop's own "false" may have reached the host before this "true" was answered, and
        // a later start may have sent its own "true" since: the host gets what the page wants now.
        // Failures ignored: this start sends the host no action either way.
        void resendTrackingFlag(ctx).catch(() => undefined);
        throw abandoned;
      }

      controller.controlStartedAt = ctx.clock.now();
      controller.triggerCount = 0;
      void ctx.service.reportUsage({ sessions: 1, deviceStarts: 1 });
      setControlActive(ctx, true);
      store.patch({ statusText: STATUS_TEXTS.controlOn });
      hideOverlayLater(ctx);
      return true;
    } catch (reason) {
      if (isStartAbandoned(reason)) return false;
      await stopTracking(ctx);
      const texts = startFailureTexts(failureMessage(reason) ?? START_TEXTS.cameraFailed);
      store.patch(texts);
      return false;
    }
  } catch (reason) {
    if (isStartAbandoned(reason)) return false;
    throw reason;
  } finally {
    done();
  }
}

/**
 * Shows 100 % and hides the overlay 220 ms later, unless something else took the overlay over
 * meanwhile (a stop cleared it, a new start showed its own): the timer belongs to this start.
 */
function hideOverlayLater(ctx: ControllerContext): void {
  const shown = startupProgress('CONTROL', 'READY');
  ctx.store.patch({ startupProgress: shown });
  ctx.timers.setTimeout(() => {
    if (ctx.store.get().startupProgress === shown) ctx.store.patch({ startupProgress: null });
  }, OVERLAY_HIDE_DELAY_MS);
}

/** True while a start of control or calibration is under way (its overlay shows or it runs). */
export function startUnderWay(ctx: ControllerContext): boolean {
  return startsRunning(ctx) || ctx.store.get().startupProgress !== null;
}

/** Starts control and, once it is on, shrinks the window to the compact view. */
export async function startAndCompact(ctx: ControllerContext): Promise<void> {
  if (!(await startControl(ctx))) return;
  // A stop that came while the start returned leaves the window as it is.
  if (!ctx.controller.controlActive) return;
  await setCompactMode(ctx, true);
  if (ctx.controller.controlActive) ctx.store.patch({ statusText: STATUS_TEXTS.controlOnCompact });
}

/** Shortcut, tray and start button: pause while on, else start (a start under way is left alone). */
export async function toggleTracking(ctx: ControllerContext): Promise<void> {
  if (ctx.controller.controlActive) await pauseTracking(ctx);
  else await startAndCompact(ctx);
}
