import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../shell/testing/fakeHost';
import { HostCommands, FakeLocalStorage } from './testing/hostCommands';

// One page for the whole file: the bridge installs itself once per page.
const host = installFakeHost();
const fake = { host: new HostCommands() };

type SettingsModule = typeof import('./settingsStore');

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const TOKEN = 'wrnctl1_abcdefghijklmnop';

let settings: SettingsModule;
let storage: FakeLocalStorage;

beforeEach(async () => {
  fake.host = new HostCommands();
  host.clear();
  host.answer = fake.host.answer;
  storage = new FakeLocalStorage();
  vi.stubGlobal('localStorage', storage);
  // Each test is a fresh page: the open store is kept per module instance.
  vi.resetModules();
  settings = await import('./settingsStore');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the controller token', () => {
  it('goes to the credential store and never opens or touches the settings file', async () => {
    await settings.writeSetting('controllerToken', TOKEN);
    expect(await settings.readSetting('controllerToken')).toBe(TOKEN);
    await settings.writeSetting('controllerToken', null);
    expect(await settings.readSetting('controllerToken')).toBeNull();

    expect(host.calls.map((call) => call.cmd)).toEqual([
      'secure_set_controller_token',
      'secure_get_controller_token',
      'secure_delete_controller_token',
      'secure_get_controller_token',
    ]);
    expect(host.calls[0].args).toEqual({ value: TOKEN });
    expect(fake.host.openedPaths).toEqual([]);
    expect(fake.host.file).toEqual({});
  });

  it('is not written to the file next to ordinary settings', async () => {
    await settings.writeSetting('selectedControlProfileId', 'set-1');
    await settings.writeSetting('controllerToken', TOKEN);
    expect(fake.host.file).toEqual({ selectedControlProfileId: 'set-1' });
    expect(JSON.stringify(fake.host.file)).not.toContain(TOKEN);
  });

  it('passes credential failures on as the plain text', async () => {
    fake.host.credentialFailure = 'Secure credential store unavailable: locked';
    await expect(settings.readSetting('controllerToken')).rejects.toBe('Secure credential store unavailable: locked');
    await expect(settings.writeSetting('controllerToken', TOKEN)).rejects.toBe(
      'Secure credential store unavailable: locked',
    );
    await expect(settings.writeSetting('controllerToken', null)).rejects.toBe(
      'Secure credential store unavailable: locked',
    );
  });

  it('passes the validation refusal on and keeps the stored token', async () => {
    fake.host.credential = TOKEN;
    await expect(settings.writeSetting('controllerToken', 'WRNCTL1_other-token')).rejects.toBe(
      'Invalid Wrenlow controller credential.',
    );
    expect(fake.host.credential).toBe(TOKEN);
  });
});

describe('ordinary settings', () => {
  it('are saved to the file at once, and null removes the key at once', async () => {
    await settings.writeSetting('selectedControlProfileId', 'set-1');
    expect(fake.host.file).toEqual({ selectedControlProfileId: 'set-1' });
    await settings.writeSetting('selectedControlProfileId', null);
    expect(fake.host.file).toEqual({});
    expect(await settings.readSetting('selectedControlProfileId')).toBeNull();
  });

  it.each<[string, unknown]>([
    ['a number', 42],
    ['a boolean', true],
    ['an object', { id: 'set-1' }],
    ['null', null],
  ])('read %s as null', async (_name, value) => {
    fake.host.file = { selectedControlProfileId: value };
    expect(await settings.readSetting('selectedControlProfileId')).toBeNull();
  });

  it('open the file once, named wrenlow-desktop.json', async () => {
    const first = settings.getSettingsStore();
    expect(settings.getSettingsStore()).toBe(first);
    await settings.readSetting('a');
    await settings.writeSetting('b', 'x');
    expect(fake.host.openedPaths).toEqual(['wrenlow-desktop.json']);
  });

  it('fail together while the file cannot be opened, and open it again on the next call', async () => {
    fake.host.openFailure = 'store unavailable';
    const read = settings.readSetting('selectedControlProfileId');
    const write = settings.writeSetting('selectedControlProfileId', 'x');
    await expect(read).rejects.toBe('store unavailable');
    await expect(write).rejects.toBe('store unavailable');
    expect(fake.host.openedPaths).toHaveLength(1);
    // The folder was mended meanwhile: the next change reaches the file.
    fake.host.openFailure = undefined;
    await settings.writeSetting('selectedControlProfileId', 'y');
    expect(fake.host.file).toEqual({ selectedControlProfileId: 'y' });
    expect(fake.host.openedPaths).toHaveLength(2);
  });

  it('pass a failed save on', async () => {
    fake.host.saveFailure = 'disk full';
    await expect(settings.writeSetting('selectedControlProfileId', 'x')).rejects.toBe('disk full');
  });
});

describe('getInstallationId', () => {
  it('creates one UUID on a fresh installation and reads it back from the file', async () => {
    const first = await settings.getInstallationId();
    expect(first).toMatch(UUID_V4);
    expect(fake.host.file).toEqual({ installationId: first });
    expect(await settings.getInstallationId()).toBe(first);
    expect(storage.entries.size).toBe(0);
  });

  it('keeps the identifier across a reload', async () => {
    const first = await settings.getInstallationId();
    vi.resetModules();
    const reloaded: SettingsModule = await import('./settingsStore');
    expect(await reloaded.getInstallationId()).toBe(first);
  });

  it('returns the local copy when the file has none, and leaves the file unchanged', async () => {
    fake.host.file = { selectedControlProfileId: 'set-1' };
    storage.entries.set('wrenlow.desktop.installationId', 'local-id');
    expect(await settings.getInstallationId()).toBe('local-id');
    expect(fake.host.file).toEqual({ selectedControlProfileId: 'set-1' });
  });

  it('prefers the file and does not copy its identifier to local storage', async () => {
    fake.host.file = { installationId: 'file-id' };
    storage.entries.set('wrenlow.desktop.installationId', 'local-id');
    expect(await settings.getInstallationId()).toBe('file-id');
    expect(storage.entries.get('wrenlow.desktop.installationId')).toBe('local-id');
  });

  it.each([
    ['cannot be opened', (commands: HostCommands) => (commands.openFailure = 'store unavailable')],
    ['cannot be saved', (commands: HostCommands) => (commands.saveFailure = 'disk full')],
  ])('stays stable through local storage when the file %s', async (_name, breakFile) => {
    breakFile(fake.host);
    const first = await settings.getInstallationId();
    expect(first).toMatch(UUID_V4);
    expect(storage.entries.get('wrenlow.desktop.installationId')).toBe(first);
    expect(await settings.getInstallationId()).toBe(first);
  });

  it('still answers, with a new identifier each time, when both homes fail', async () => {
    fake.host.openFailure = 'store unavailable';
    storage.failing = true;
    const first = await settings.getInstallationId();
    const second = await settings.getInstallationId();
    expect(first).toMatch(UUID_V4);
    expect(second).toMatch(UUID_V4);
    expect(second).not.toBe(first);
  });

  it('ignores an empty or non-text identifier in the file', async () => {
    fake.host.file = { installationId: 12 };
    const id = await settings.getInstallationId();
    expect(id).toMatch(UUID_V4);
    expect(fake.host.file).toEqual({ installationId: id });
  });
});
