/**
 * Orders of clicks, host events and answers that once left the window wrong, replayed on the
 * whole window over waiting fakes (testing/lifecycleHarness.ts), each named after what the user
 * saw. The random search for such orders is lifecycle.property.test.ts.
 */
import { describe, expect, it } from 'vitest';
import { pauseTracking } from './trackingStop';
import { cancelCalibration } from './wizard';
import { type Step, Lifecycle, runSequence } from './testing/lifecycleHarness';

const act = (name: Extract<Step, { act: unknown }>['act']): Step => ({ act: name });
const answer = (at: number, ok = true): Step => ({ answer: at, ok });

describe('orders that once left the window wrong', () => {
  const cases: Array<[string, boolean, Step[]]> = [
    ['Ctrl+Shift+F on the connect panel showed "NOT_CONNECTED" in the banner', false, [act('shortcut')]],
    [
      'Calibrate camera after the token expired showed "CONTROLLER_AUTH_EXPIRED" and kept the window connected',
      true,
      [answer(0), answer(0), act('calibrate'), act('tokenExpires')],
    ],
    [
      'a tray start abandoned by the exit during its engine load left "Checking…" for good',
      true,
      [act('trayToggle'), answer(3), answer(1), answer(0), act('exit')],
    ],
    [
      'a start overtaken by an update install while signed out left the window blank instead of the connect panel',
      false,
      [answer(0, false), { wait: 5000 }, answer(0), act('trayToggle'), act('installUpdate')],
    ],
  ];

  it.each(cases)('%s', async (_seen, signedIn, steps) => {
    const { failure } = await runSequence(steps, { signedIn });
    expect(failure).toBeNull();
  });

  it.each([false, true])(
    'Calibrate camera, Cancel during its slow engine load, Ctrl+Shift+F, and a pause during the second load (first load fails: %s) leave Retry or Start, not "Checking…"',
    async (firstFails) => {
      const lifecycle = new Lifecycle();
      await lifecycle.open();
      try {
        await lifecycle.answer('bootstrap');
        await lifecycle.answer('selfCheck');
        await lifecycle.step(act('calibrate'));
        await lifecycle.answer('bootstrap');
        await lifecycle.answer('camera');
        // The calibration's engine load is slow; Cancel acts while a calibration start is under way.
        void cancelCalibration(lifecycle.ctx);
        await lifecycle.answer('trackingFlag');
        await lifecycle.step(act('shortcut'));
        await lifecycle.answer('bootstrap');
        await lifecycle.answer('camera');
        await lifecycle.answer('engineLoad', !firstFails);
        void pauseTracking(lifecycle.ctx); // during the second load
        await lifecycle.drain();
        expect(lifecycle.violations()).toEqual([]);
        expect(lifecycle.ctx.store.get()).toMatchObject({ trackingCheck: 'READY', cameraOn: false, controlActive: false });
      } finally {
        await lifecycle.dispose();
      }
    },
  );
});
