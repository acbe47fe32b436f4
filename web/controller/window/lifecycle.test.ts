/**
 * Orders of clicks, host events and answers that once left the window wrong, replayed on the
 * whole window over waiting fakes (testing/lifecycleHarness.ts), each named after what the user
 * saw. The random search for such orders is lifecycle.property.test.ts.
 */
import { describe, expect, it } from 'vitest';
import { pauseTracking } from '../roads/trackingStop';
import { cancelCalibration } from '../roads/wizard';
import { type Act, type CallKind, type Step, Lifecycle, runSequence } from '../testing/lifecycleHarness';

const act = (name: Act): Step => ({ act: name });
const ok = (kind: CallKind): Step => ({ reply: kind, ok: true });
const fail = (kind: CallKind): Step => ({ reply: kind, ok: false });
const okNewest = (kind: CallKind): Step => ({ reply: kind, ok: true, newest: true });
/** The window opened with a stored token: the account loads, then the self-check. */
const connected: Step[] = [ok('bootstrap'), ok('selfCheck')];
const calibrating: Step[] = [
  ...connected,
  act('calibrate'),
  ok('bootstrap'),
  ok('camera'),
  ok('engineLoad'),
  { wait: 250 },
];
/** Control on in the full view: started, shrunk to the strip, and opened again. */
const controlOn: Step[] = [
  ...connected,
  act('startButton'),
  ...[ok('bootstrap'), ok('camera'), ok('engineLoad'), ok('trackingFlag'), ok('windowShape')],
  act('compactButton'),
  ok('windowShape'),
];

describe('orders that once left the window wrong', () => {
  const cases: Array<[string, boolean, Step[]]> = [
    [
      'Ctrl+Shift+F on the connect panel showed "NOT_CONNECTED" in the banner',
      false,
      [ok('bootstrap'), act('shortcut')],
    ],
    [
      'Calibrate camera after the token expired showed "CONTROLLER_AUTH_EXPIRED" and kept the window connected',
      true,
      [...connected, act('calibrate'), act('tokenExpires')],
    ],
    [
      'a tray start abandoned by the exit during its engine load left "Checking…" for good',
      true,
      [act('trayToggle'), okNewest('bootstrap'), ok('camera'), ok('bootstrap'), act('exit')],
    ],
    [
      'a shortcut start abandoned by the exit, whose engine load then failed, left "Checking…" with nothing loading',
      true,
      [act('shortcut'), okNewest('bootstrap'), ok('camera'), ok('bootstrap'), act('exit'), fail('engineLoad')],
    ],
    [
      'a start overtaken by an update install while signed out left the window blank instead of the connect panel',
      false,
      [fail('bootstrap'), { wait: 5000 }, ok('updateCheck'), act('trayToggle'), act('installUpdate')],
    ],
    [
      'a calibration start overtaken by an update install after the token expired left the window connected',
      true,
      [
        ...connected,
        act('checkForUpdates'),
        ok('updateCheck'),
        act('calibrate'),
        act('tokenExpires'),
        act('installUpdate'),
      ],
    ],
    [
      'Recalibrate during a calibration, then the exit, opened the camera after the exit and left it on',
      true,
      [...calibrating, { wait: 5000 }, act('calibrate'), act('exit')],
    ],
    [
      'Ctrl+Shift+F while Switch account was still stopping showed control off with the camera on and the host still tracking',
      true,
      [
        ...controlOn,
        act('switchAccount'),
        act('switchAccount'),
        fail('trackingFlag'),
        act('shortcut'),
        ...[ok('bootstrap'), ok('camera'), ok('engineLoad'), okNewest('trackingFlag')],
      ],
    ],
    [
      "Start pressed while Recalibrate waited for Switch account's stop opened a second camera",
      true,
      [
        ...calibrating,
        act('switchAccount'),
        act('calibrate'),
        fail('trackingFlag'),
        act('startButton'),
        fail('trackingFlag'),
      ],
    ],
    [
      'Recalibrate after an update install stopped a calibration still opening the camera opened a second camera',
      true,
      [
        ...connected,
        act('checkForUpdates'),
        act('calibrate'),
        ok('updateCheck'),
        ok('bootstrap'),
        act('installUpdate'),
        fail('trackingFlag'),
        act('calibrate'),
        ok('bootstrap'),
      ],
    ],
    [
      "a second Ctrl+Shift+F after an update install overtook the first start's tracking flag left control on with the host not tracking",
      true,
      [
        fail('bootstrap'),
        act('shortcut'),
        ...[ok('bootstrap'), ok('camera'), { wait: 5000 }, ok('engineLoad'), ok('updateCheck')],
        act('installUpdate'),
        { reply: 'trackingFlag', ok: false, newest: true },
        act('shortcut'),
        ...[ok('install'), ok('bootstrap'), ok('camera'), ok('engineLoad')],
      ],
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
        expect(lifecycle.ctx.store.get()).toMatchObject({
          trackingCheck: 'READY',
          cameraOn: false,
          controlActive: false,
        });
      } finally {
        await lifecycle.dispose();
      }
    },
  );
});
