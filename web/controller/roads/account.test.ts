import { beforeEach, describe, expect, it } from 'vitest';

import { SELECTED_CONTROL_SET_KEY } from '../../service/settingsStore';
import type { BootstrapData } from '../../service/serviceTypes';
import {
  buildOriginLabel,
  changeAccount,
  connectAccount,
  connectionLabel,
  controlSetsPagePath,
  deviceName,
  disconnectDevice,
  loadBootstrap,
} from './account';
import type { PairDeviceOptions } from '../../service/pairing';
import { accountCalibration, bootstrapData } from '../testing/bootstrap';
import { callNames, createFakeContext, type FakeContext } from '../testing/fakeContext';

let ctx: FakeContext;
beforeEach(() => {
  ctx = createFakeContext();
});

const answerBootstrap = (data: BootstrapData | Error | string) => {
  ctx.fakes.service.fetchBootstrap = async () => {
    if (data instanceof Error || typeof data === 'string') throw data;
    return data;
  };
};

/** A pairing whose outcome the test decides later; records the options it was started with. */
function heldPairing() {
  const attempts: Array<{
    options: PairDeviceOptions | undefined;
    resolve: (d: BootstrapData) => void;
    reject: (e: unknown) => void;
  }> = [];
  ctx.fakes.service.pairDevice = (_name, _version, options) =>
    new Promise<BootstrapData>((resolve, reject) => attempts.push({ options, resolve, reject }));
  return attempts;
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('loadBootstrap', () => {
  it('connects, clears the banner, picks the default set and the first account calibration, then lists cameras', async () => {
    ctx.store.patch({ errorBanner: 'old failure' });
    answerBootstrap(bootstrapData({ calibrations: [accountCalibration('cal-1'), accountCalibration('cal-2')] }));
    await loadBootstrap(ctx);
    const state = ctx.store.get();
    expect(state).toMatchObject({
      connected: true,
      errorBanner: null,
      selectedControlSetId: 'set-a',
      selectedAccountCalibrationId: 'cal-1',
    });
    expect(state.bootstrap?.account.email).toBe('ada@example.test');
    expect(callNames(ctx, 'service.', 'settings.')).toEqual(['service.fetchBootstrap', 'settings.readSetting']);
  });

  it.each([
    ['a stored set still on the account', 'set-b', 'set-b'],
    ['a stored set that no longer exists', 'set-gone', 'set-a'],
    ['no stored choice', null, 'set-a'],
  ])('chooses by %s', async (_case, stored, expected) => {
    if (stored) ctx.storedSettings.set(SELECTED_CONTROL_SET_KEY, stored);
    answerBootstrap(bootstrapData());
    await loadBootstrap(ctx);
    expect(ctx.store.get().selectedControlSetId).toBe(expected);
  });

  it('treats an unreadable stored choice as none', async () => {
    ctx.fakes.settings.readSetting = async () => Promise.reject('Wrenlow could not read its settings.');
    answerBootstrap(bootstrapData());
    await loadBootstrap(ctx);
    expect(ctx.store.get()).toMatchObject({ connected: true, selectedControlSetId: 'set-a' });
  });

  it('on a refresh keeps a selection that still exists and a non-empty calibration id even when it is gone', async () => {
    ctx.storedSettings.set(SELECTED_CONTROL_SET_KEY, 'set-a');
    ctx.store.patch({ selectedControlSetId: 'set-b', selectedAccountCalibrationId: 'cal-old' });
    answerBootstrap(bootstrapData({ calibrations: [accountCalibration('cal-new')] }));
    await loadBootstrap(ctx);
    expect(ctx.store.get()).toMatchObject({ selectedControlSetId: 'set-b', selectedAccountCalibrationId: 'cal-old' });
  });

  it('takes the single default set when the list is empty', async () => {
    answerBootstrap(bootstrapData({ profiles: [] }));
    await loadBootstrap(ctx);
    expect(ctx.store.get().selectedControlSetId).toBe('set-a');
  });

  it.each([
    ['no token', new Error('NOT_CONNECTED'), { connected: false, errorBanner: 'earlier' }],
    ['an expired token', new Error('CONTROLLER_AUTH_EXPIRED'), { connected: false, errorBanner: 'earlier' }],
    ['a service refusal', new Error('UPDATE_REQUIRED'), { connected: null, errorBanner: 'UPDATE_REQUIRED' }],
    [
      'terms to accept',
      new Error('TERMS_ACCEPTANCE_REQUIRED'),
      { connected: null, errorBanner: 'TERMS_ACCEPTANCE_REQUIRED' },
    ],
    // The host's failures are plain texts meant for the user: shown as they are.
    [
      'the credential store text',
      'Secure credential store unavailable: locked',
      { connected: null, errorBanner: 'Secure credential store unavailable: locked' },
    ],
    [
      'another host text',
      'Could not read Wrenlow credential: Cannot prompt',
      { connected: null, errorBanner: 'Could not read Wrenlow credential: Cannot prompt' },
    ],
    ['an empty text', '', { connected: null, errorBanner: 'Could not connect to Wrenlow.' }],
    ['an error without a message', new Error(''), { connected: null, errorBanner: 'Could not connect to Wrenlow.' }],
  ])('after %s', async (_case, failure, expected) => {
    ctx.store.patch({ errorBanner: 'earlier' });
    answerBootstrap(failure);
    await loadBootstrap(ctx);
    expect(ctx.store.get()).toMatchObject(expected);
  });

  it('leaves a connected window connected with its earlier data when a reload fails', async () => {
    const earlier = bootstrapData();
    ctx.store.patch({ connected: true, bootstrap: earlier });
    answerBootstrap(new Error('Failed to fetch'));
    await loadBootstrap(ctx);
    expect(ctx.store.get()).toMatchObject({ connected: true, bootstrap: earlier, errorBanner: 'Failed to fetch' });
  });

  it('drops an answer that arrives after the device was disconnected', async () => {
    let answer: (data: BootstrapData) => void = () => {};
    ctx.fakes.service.fetchBootstrap = () => new Promise((resolve) => (answer = resolve));
    const loading = loadBootstrap(ctx);
    await disconnectDevice(ctx);
    answer(bootstrapData());
    await loading;
    expect(ctx.store.get()).toMatchObject({ connected: false, bootstrap: null });
  });
});

describe('deviceName and labels', () => {
  it.each([
    ['windows', 'Windows PC · Wrenlow'],
    ['macos', 'Mac · Wrenlow'],
    ['linux', 'Computer · Wrenlow'],
    ['desktop', 'Computer · Wrenlow'],
    ['constructor', 'Computer · Wrenlow'],
  ])('names a %s computer "%s"', (platform, name) => {
    expect(deviceName(platform)).toBe(name);
  });

  it('labels the connection by email, else name, else "account", and only when connected with data', () => {
    const data = bootstrapData();
    expect(connectionLabel({ connected: true, bootstrap: data })).toBe('Connected · ada@example.test');
    expect(connectionLabel({ connected: true, bootstrap: bootstrapData({ account: { name: 'Ada' } }) })).toBe(
      'Connected · Ada',
    );
    expect(connectionLabel({ connected: true, bootstrap: bootstrapData({ account: { email: '' } }) })).toBe(
      'Connected · account',
    );
    expect(connectionLabel({ connected: null, bootstrap: null })).toBe('Not connected');
    expect(connectionLabel({ connected: false, bootstrap: data })).toBe('Not connected');
  });

  it('opens the Control Sets page at the displayed set, percent-encoded', () => {
    const data = bootstrapData({ profiles: [{ ...bootstrapData().profile, id: 'team set/1' }] });
    expect(controlSetsPagePath({ bootstrap: data, selectedControlSetId: null })).toBe(
      '/controls?profile=team%20set%2F1',
    );
    expect(controlSetsPagePath({ bootstrap: null, selectedControlSetId: null })).toBe('/controls');
  });

  it.each([
    ['http://localhost:3000', 'Development server'],
    ['http://127.0.0.1:3000', 'Development server'],
    ['https://app.wrenlow.example', ''],
    ['https://localhost.example.com', ''],
    ['', ''],
  ])('marks %s as "%s"', (address, label) => {
    expect(buildOriginLabel(address)).toBe(label);
  });
});

describe('connectAccount', () => {
  it('pairs with the device name and version, then takes the same road as a load', async () => {
    ctx.store.patch({ connected: false, errorBanner: 'earlier', platform: 'windows' });
    ctx.storedSettings.set(SELECTED_CONTROL_SET_KEY, 'set-b');
    ctx.fakes.service.pairDevice = async () => bootstrapData({ calibrations: [accountCalibration('cal-1')] });
    await connectAccount(ctx);
    const pairing = ctx.log.find((call) => call.name === 'service.pairDevice');
    expect(pairing?.args.slice(0, 2)).toEqual(['Windows PC · Wrenlow', '1.0.9']);
    expect(ctx.store.get()).toMatchObject({
      connected: true,
      errorBanner: null,
      selectedControlSetId: 'set-b',
      selectedAccountCalibrationId: 'cal-1',
    });
  });

  it.each<[string, unknown, string]>([
    ['the pairing text', new Error('Pairing timed out. Start again.'), 'Pairing timed out. Start again.'],
    [
      'a host text as it is',
      'Secure credential store unavailable: locked',
      'Secure credential store unavailable: locked',
    ],
    ['"Could not connect." for a failure without a text', undefined, 'Could not connect.'],
    ['"Could not connect." for an empty error', new Error(''), 'Could not connect.'],
  ])('shows %s', async (_case, failure, banner) => {
    ctx.fakes.service.pairDevice = async () => Promise.reject(failure);
    await connectAccount(ctx);
    expect(ctx.store.get().errorBanner).toBe(banner);
  });

  it('retires the earlier attempt when Connect is pressed again: only the newer one counts', async () => {
    const attempts = heldPairing();
    const first = connectAccount(ctx);
    const second = connectAccount(ctx);
    await flush();
    expect(attempts[0].options?.signal?.aborted).toBe(true);
    expect(attempts[1].options?.signal?.aborted).toBe(false);
    attempts[0].resolve(bootstrapData({ account: { email: 'old@example.test' } }));
    attempts[1].resolve(bootstrapData({ account: { email: 'new@example.test' } }));
    await Promise.all([first, second]);
    expect(ctx.store.get().bootstrap?.account.email).toBe('new@example.test');
  });
});

describe('changeAccount', () => {
  beforeEach(() => {
    ctx.store.patch({
      connected: true,
      bootstrap: bootstrapData(),
      selectedControlSetId: 'set-b',
      selectedAccountCalibrationId: 'cal-1',
    });
  });

  it('stops control, deletes the token, shows the connect panel at once and pairs with switchAccount', async () => {
    ctx.controller.controlActive = true;
    ctx.store.patch({ controlActive: true, cameraOn: true });
    const stopsBefore = ctx.controller.stopCounter;
    let stateWhenCleared: unknown;
    ctx.fakes.service.clearControllerToken = async () => {
      stateWhenCleared = {
        stops: ctx.controller.stopCounter - stopsBefore,
        controlActive: ctx.store.get().controlActive,
      };
    };
    const attempts = heldPairing();
    const switching = changeAccount(ctx);
    await flush();
    expect(stateWhenCleared).toEqual({ stops: 1, controlActive: false });
    expect(ctx.store.get()).toMatchObject({ connected: false, bootstrap: null, cameraOn: false });
    expect(attempts[0].options?.switchAccount).toBe(true);
    attempts[0].resolve(
      bootstrapData({ account: { name: 'Grace' }, profile: { ...bootstrapData().profile, id: 'set-z' }, profiles: [] }),
    );
    await switching;
    expect(ctx.store.get()).toMatchObject({
      connected: true,
      selectedControlSetId: 'set-z',
      selectedAccountCalibrationId: '',
      statusText: 'Connected as Grace',
    });
  });

  it('does not carry the earlier account selections over to the new one', async () => {
    ctx.fakes.service.pairDevice = async () =>
      bootstrapData({
        calibrations: [accountCalibration('cal-new')],
        profiles: [bootstrapData().profile, { ...bootstrapData().profile, id: 'set-b' }],
      });
    await changeAccount(ctx);
    expect(ctx.store.get()).toMatchObject({ selectedControlSetId: 'set-a', selectedAccountCalibrationId: 'cal-new' });
  });

  it("stops with the credential store's text when the token cannot be deleted", async () => {
    ctx.fakes.service.clearControllerToken = async () => Promise.reject('Secure credential store unavailable: locked');
    await changeAccount(ctx);
    expect(ctx.store.get()).toMatchObject({
      connected: true,
      errorBanner: 'Secure credential store unavailable: locked',
    });
    expect(callNames(ctx, 'service.pairDevice')).toEqual([]);
  });

  it.each<[unknown, string]>([
    ['Could not open the approval page: no browser', 'Could not open the approval page: no browser'],
    [null, 'Could not switch Wrenlow account.'],
  ])('stays disconnected with the failure text, or its own text (%j)', async (failure, banner) => {
    ctx.fakes.service.pairDevice = async () => Promise.reject(failure);
    await changeAccount(ctx);
    expect(ctx.store.get()).toMatchObject({ connected: false, errorBanner: banner });
  });

  it.each(['"Disconnect this device"', 'another "Switch account"'])(
    'lets no late approval of an attempt retired by %s store or show anything',
    async (action) => {
      const attempts = heldPairing();
      const switching = changeAccount(ctx);
      await flush();
      const retiring = action.includes('Disconnect') ? disconnectDevice(ctx) : changeAccount(ctx);
      await flush();
      expect(attempts[0].options?.signal?.aborted).toBe(true);
      attempts[0].resolve(bootstrapData({ account: { email: 'late@example.test' } }));
      await switching;
      await flush();
      expect(ctx.store.get()).toMatchObject({ connected: false, bootstrap: null, errorBanner: null });
      attempts[1]?.reject(new Error('retired in the test'));
      await retiring;
    },
  );
});

describe('disconnectDevice', () => {
  it('deletes only the local token: no service request, local calibration records untouched', async () => {
    ctx.store.patch({ connected: true, bootstrap: bootstrapData() });
    ctx.localStorage.setItem('wrenlow:desktop-calibrations:v3', '{"profiles":{}}');
    await disconnectDevice(ctx);
    expect(callNames(ctx, 'service.')).toEqual(['service.clearControllerToken']);
    expect(ctx.store.get()).toMatchObject({ connected: false, bootstrap: null });
    expect(ctx.localStorage.getItem('wrenlow:desktop-calibrations:v3')).toBe('{"profiles":{}}');
  });
});
