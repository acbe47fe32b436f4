import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { DownloadEvent, UpdateSummary } from '../context/nativeTypes';
import {
  CHECK_FAILED_TEXT,
  CHECKING_TEXT,
  INSTALL_FAILED_TEXT,
  INSTALLED_TEXT,
  INSTALLING_STATUS_TEXT,
  UPDATES_NOT_CONFIGURED_TEXT,
  installUpdateNow,
  latestVersionText,
  putOffUpdate,
  runUpdateCheck,
  showUpdateDialog,
  startUpdateTimers,
  updateCheckPeriodMs,
  updateDialogVisible,
  type UpdateContext,
  type UpdateShownState,
} from './updates';

const V: UpdateSummary = { version: '1.0.10', currentVersion: '1.0.9' };
const W: UpdateSummary = { version: '1.0.11', currentVersion: '1.0.9' };

/** A promise whose settling the test decides. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

interface Fake {
  ctx: UpdateContext;
  state: UpdateShownState & { compact: boolean };
  instants: {
    updateCheckRunning: boolean;
    installingUpdate: boolean;
    dismissedUpdateVersion: string | null;
    compact: boolean;
    controlActive: boolean;
  };
  /** Every installProgress the page was given, in order. */
  progress: Array<number | null>;
  calls: string[];
  check: ReturnType<typeof vi.fn<() => Promise<UpdateSummary | null>>>;
  install: ReturnType<typeof vi.fn<(onEvent: (event: DownloadEvent) => void) => Promise<void>>>;
  /** Whether the window can leave compact mode; when it cannot, compact mode stays. */
  windowChanges: boolean;
  /** What `startUnderWay` answers. */
  starting: boolean;
}

function fakeContext(initial: Partial<Fake['state']> = {}, instants: Partial<Fake['instants']> = {}): Fake {
  const state: Fake['state'] = {
    availableUpdate: null,
    updateDialogHidden: false,
    installingUpdate: false,
    installProgress: null,
    updateMessage: null,
    cameraOn: false,
    controlActive: false,
    compact: false,
    ...initial,
  };
  const fake: Fake = {
    state,
    instants: {
      updateCheckRunning: false,
      installingUpdate: false,
      dismissedUpdateVersion: null,
      compact: state.compact,
      controlActive: state.controlActive,
      ...instants,
    },
    progress: [],
    calls: [],
    check: vi.fn(async () => null),
    install: vi.fn(async () => {}),
    windowChanges: true,
    starting: false,
    ctx: undefined as unknown as UpdateContext,
  };
  fake.ctx = {
    store: {
      get: () => state,
      patch: (patch) => {
        if ('installProgress' in patch) fake.progress.push(patch.installProgress ?? null);
        Object.assign(state, patch);
      },
    },
    instants: fake.instants,
    setInstallingUpdate: (value) => {
      fake.instants.installingUpdate = value;
      state.installingUpdate = value;
    },
    leaveCompactMode: async () => {
      fake.calls.push('leaveCompactMode');
      if (fake.windowChanges) {
        fake.instants.compact = false;
        state.compact = false;
      }
    },
    bridge: {
      checkForUpdate: () => {
        fake.calls.push('check');
        return fake.check();
      },
      installUpdate: (onEvent) => {
        fake.calls.push('install');
        return fake.install(onEvent);
      },
    },
    stopTracking: async (text) => {
      fake.calls.push(`stopTracking(${text})`);
      state.cameraOn = false;
      state.controlActive = false;
      fake.starting = false;
    },
    startUnderWay: () => fake.starting,
    timers: globalThis,
    random: () => 0.5,
  };
  return fake;
}

describe('update timers', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks 4 s after opening, then once per period counted from opening', async () => {
    const fake = fakeContext();
    fake.ctx.random = () => 0;
    const stop = startUpdateTimers(fake.ctx);
    await vi.advanceTimersByTimeAsync(3999);
    expect(fake.check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(19_440_000 - 4000 - 1);
    expect(fake.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.check).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(19_440_000);
    expect(fake.check).toHaveBeenCalledTimes(3);
    stop();
  });

  it('draws the period once: 324 minutes at r = 0, about 396 just under 1', () => {
    expect(updateCheckPeriodMs(0)).toBe(19_440_000);
    expect(updateCheckPeriodMs(1 - Number.EPSILON / 2)).toBe(23_760_000);
    const fake = fakeContext();
    const random = vi.fn(() => 1 - Number.EPSILON / 2);
    fake.ctx.random = random;
    const setInterval = vi.spyOn(globalThis, 'setInterval');
    const stop = startUpdateTimers(fake.ctx);
    expect(random).toHaveBeenCalledTimes(1);
    expect(setInterval).toHaveBeenCalledWith(expect.any(Function), 23_760_000);
    stop();
  });

  it('cancels both timers on close, and a callback that fires anyway does nothing', async () => {
    const fake = fakeContext();
    const stop = startUpdateTimers(fake.ctx);
    stop();
    await vi.advanceTimersByTimeAsync(30_000_000);
    expect(fake.check).not.toHaveBeenCalled();

    // A timer source that cannot cancel: the callbacks still run, and must not check.
    const late: Array<() => void> = [];
    fake.ctx.timers = {
      setTimeout: (fn) => late.push(fn),
      setInterval: (fn) => late.push(fn),
      clearTimeout: () => {},
      clearInterval: () => {},
    };
    startUpdateTimers(fake.ctx)();
    late.forEach((fn) => fn());
    expect(fake.check).not.toHaveBeenCalled();
  });
});

describe('the update state table', () => {
  type Fields = {
    availableUpdate: UpdateSummary | null;
    updateDialogHidden: boolean;
    dismissedUpdateVersion: string | null;
  };
  const cases: Array<{ event: string; before: Fields; run: (fake: Fake) => Promise<void> | void; after: Fields }> = [
    {
      event: 'a manual check finds the version put off',
      before: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
      run: (f) => {
        f.check.mockResolvedValue(V);
        return runUpdateCheck(f.ctx, true);
      },
      after: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: null },
    },
    {
      event: 'an automatic check finds a version not put off',
      before: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
      run: (f) => {
        f.check.mockResolvedValue(W);
        return runUpdateCheck(f.ctx);
      },
      after: { availableUpdate: W, updateDialogHidden: false, dismissedUpdateVersion: null },
    },
    {
      event: 'an automatic check finds the version put off',
      before: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
      run: (f) => {
        f.check.mockResolvedValue(V);
        return runUpdateCheck(f.ctx);
      },
      after: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
    },
    {
      event: 'a check finds nothing',
      before: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
      run: (f) => runUpdateCheck(f.ctx),
      after: { availableUpdate: null, updateDialogHidden: false, dismissedUpdateVersion: null },
    },
    {
      event: 'a manual check fails',
      before: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
      run: (f) => {
        f.check.mockRejectedValue('Update check failed: timeout');
        return runUpdateCheck(f.ctx, true);
      },
      after: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
    },
    {
      event: 'an automatic check fails',
      before: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: null },
      run: (f) => {
        f.check.mockRejectedValue('Update check failed: timeout');
        return runUpdateCheck(f.ctx);
      },
      after: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: null },
    },
    {
      event: '"Later"',
      before: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: null },
      run: (f) => putOffUpdate(f.ctx),
      after: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
    },
    {
      event: 'the update link of the settings row',
      before: { availableUpdate: V, updateDialogHidden: true, dismissedUpdateVersion: V.version },
      run: (f) => showUpdateDialog(f.ctx),
      after: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: V.version },
    },
    {
      event: 'the install answers',
      before: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: 'old' },
      run: (f) => installUpdateNow(f.ctx),
      after: { availableUpdate: null, updateDialogHidden: false, dismissedUpdateVersion: null },
    },
    {
      event: 'the install fails and the re-check finds a version',
      before: { availableUpdate: V, updateDialogHidden: false, dismissedUpdateVersion: 'old' },
      run: (f) => {
        f.install.mockRejectedValue('Update installation failed: HTTP status 404');
        f.check.mockResolvedValue(W);
        return installUpdateNow(f.ctx);
      },
      after: { availableUpdate: W, updateDialogHidden: false, dismissedUpdateVersion: 'old' },
    },
  ];

  it.each(cases)('$event', async ({ before, run, after }) => {
    const fake = fakeContext(
      { availableUpdate: before.availableUpdate, updateDialogHidden: before.updateDialogHidden },
      { dismissedUpdateVersion: before.dismissedUpdateVersion },
    );
    await run(fake);
    expect({
      availableUpdate: fake.state.availableUpdate,
      updateDialogHidden: fake.state.updateDialogHidden,
      dismissedUpdateVersion: fake.instants.dismissedUpdateVersion,
    }).toEqual(after);
    expect(fake.instants.updateCheckRunning).toBe(false);
    expect(fake.instants.installingUpdate).toBe(false);
  });
});

describe('what a check shows', () => {
  const failures: Array<{ reason: unknown; manual: string }> = [
    {
      reason: 'Update check failed: the update service answered with HTTP status 500',
      manual: 'Update check failed: the update service answered with HTTP status 500',
    },
    { reason: 'Updater unavailable: no TLS', manual: 'Updater unavailable: no TLS' },
    { reason: new Error('Wrenlow desktop host is not available.'), manual: 'Wrenlow desktop host is not available.' },
    { reason: 'UPDATER_NOT_CONFIGURED', manual: UPDATES_NOT_CONFIGURED_TEXT },
    { reason: new Error('UPDATER_NOT_CONFIGURED'), manual: UPDATES_NOT_CONFIGURED_TEXT },
    { reason: undefined, manual: CHECK_FAILED_TEXT },
    { reason: '', manual: CHECK_FAILED_TEXT },
  ];

  it.each(failures)('a manual check failing with $reason ends with a line of its own', async ({ reason, manual }) => {
    const fake = fakeContext();
    const answer = deferred<UpdateSummary | null>();
    fake.check.mockReturnValue(answer.promise);
    const check = runUpdateCheck(fake.ctx, true);
    expect(fake.state.updateMessage).toBe(CHECKING_TEXT);
    answer.reject(reason);
    await check;
    expect(fake.state.updateMessage).toBe(manual);
    expect(fake.state.updateMessage).not.toContain('UPDATER_NOT_CONFIGURED');
  });

  it.each(failures)('an automatic check failing with $reason shows nothing', async ({ reason }) => {
    const fake = fakeContext({ updateMessage: INSTALLED_TEXT });
    fake.check.mockRejectedValue(reason);
    await runUpdateCheck(fake.ctx);
    expect(fake.state.updateMessage).toBe(INSTALLED_TEXT);
  });

  it('tells a manual check that found nothing which version is the latest; an automatic one says nothing', async () => {
    const fake = fakeContext();
    await runUpdateCheck(fake.ctx);
    expect(fake.state.updateMessage).toBeNull();
    await runUpdateCheck(fake.ctx, true);
    expect(fake.state.updateMessage).toBe('Wrenlow 1.0.9 is the latest version.');
    expect(latestVersionText()).toBe('Wrenlow 1.0.9 is the latest version.');
  });

  it('clears the line when a check finds a version', async () => {
    const fake = fakeContext({ updateMessage: 'Wrenlow 1.0.9 is the latest version.' });
    fake.check.mockResolvedValue(V);
    await runUpdateCheck(fake.ctx);
    expect(fake.state.updateMessage).toBeNull();
    expect(updateDialogVisible(fake.state)).toBe(true);
  });
});

describe('checks never overlap', () => {
  it('a manual check while an automatic one waits does nothing at all', async () => {
    const fake = fakeContext();
    const answer = deferred<UpdateSummary | null>();
    fake.check.mockReturnValue(answer.promise);
    const automatic = runUpdateCheck(fake.ctx);
    await runUpdateCheck(fake.ctx, true);
    expect(fake.state.updateMessage).toBeNull();
    expect(fake.check).toHaveBeenCalledTimes(1);
    answer.resolve(null);
    await automatic;
    await runUpdateCheck(fake.ctx, true);
    expect(fake.check).toHaveBeenCalledTimes(2);
  });

  it('no check starts during an install, and no second install either', async () => {
    const fake = fakeContext({ availableUpdate: V });
    const download = deferred<void>();
    fake.install.mockReturnValue(download.promise);
    const install = installUpdateNow(fake.ctx);
    await vi.waitFor(() => expect(fake.install).toHaveBeenCalled());
    await runUpdateCheck(fake.ctx, true);
    await runUpdateCheck(fake.ctx);
    await installUpdateNow(fake.ctx);
    expect(fake.calls).toEqual(['install']);
    expect(fake.state.updateMessage).toBeNull();
    download.resolve();
    await install;
  });

  it('an answer that arrives during an install keeps the dialog and its progress, even when it is null', async () => {
    const fake = fakeContext({ availableUpdate: V });
    const answer = deferred<UpdateSummary | null>();
    fake.check.mockReturnValue(answer.promise);
    const automatic = runUpdateCheck(fake.ctx);
    const download = deferred<void>();
    let send!: (event: DownloadEvent) => void;
    fake.install.mockImplementation((onEvent) => {
      send = onEvent;
      return download.promise;
    });
    const install = installUpdateNow(fake.ctx);
    await vi.waitFor(() => expect(fake.install).toHaveBeenCalled());
    send({ event: 'Started', data: { contentLength: 1000 } });
    send({ event: 'Progress', data: { chunkLength: 500 } });
    answer.resolve(null);
    await automatic;
    expect(fake.state.availableUpdate).toEqual(V);
    expect(updateDialogVisible(fake.state)).toBe(true);
    expect(fake.state.installProgress).toBe(50);
    download.resolve();
    await install;
    expect(fake.state.availableUpdate).toBeNull();
    expect(fake.state.updateMessage).toBe(INSTALLED_TEXT);
  });
});

describe('install progress', () => {
  async function progressOf(events: DownloadEvent[]): Promise<Array<number | null>> {
    const fake = fakeContext({ availableUpdate: V });
    fake.install.mockImplementation(async (onEvent) => events.forEach(onEvent));
    await installUpdateNow(fake.ctx);
    return fake.progress;
  }

  it('sums the chunks against the total, holds at 99 until Finished, then 100', async () => {
    expect(
      await progressOf([
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 400 } },
        { event: 'Progress', data: { chunkLength: 400 } },
        { event: 'Progress', data: { chunkLength: 195 } },
        { event: 'Finished' },
      ]),
    ).toEqual([0, 0, 40, 80, 99, 100]);
  });

  it('shows an indeterminate bar (none) while the size is unknown', async () => {
    for (const contentLength of [null, undefined, 0, 'many']) {
      expect(
        await progressOf([
          { event: 'Started', data: { contentLength } } as unknown as DownloadEvent,
          { event: 'Progress', data: { chunkLength: 4096 } },
          { event: 'Finished' },
        ]),
      ).toEqual([0, null, 100]);
    }
  });

  it('goes from 0 to 100 for an empty download', async () => {
    expect(await progressOf([{ event: 'Finished' }])).toEqual([0, 100]);
  });

  it('stops tracking first, with its own status text, before downloading', async () => {
    for (const running of [{ cameraOn: true }, { controlActive: true }]) {
      const fake = fakeContext({ availableUpdate: V, ...running });
      fake.install.mockImplementation(async () => {
        expect(fake.state.installingUpdate).toBe(true);
      });
      await installUpdateNow(fake.ctx);
      expect(fake.calls).toEqual([`stopTracking(${INSTALLING_STATUS_TEXT})`, 'install']);
    }
    // A start still loading the account: the camera is not on yet, but it would come on.
    const starting = fakeContext({ availableUpdate: V });
    starting.starting = true;
    await installUpdateNow(starting.ctx);
    expect(starting.calls).toEqual([`stopTracking(${INSTALLING_STATUS_TEXT})`, 'install']);
    const idle = fakeContext({ availableUpdate: V });
    await installUpdateNow(idle.ctx);
    expect(idle.calls).toEqual(['install']);
  });

  it('does nothing without an update', async () => {
    const fake = fakeContext();
    await installUpdateNow(fake.ctx);
    expect(fake.calls).toEqual([]);
    expect(fake.state.installProgress).toBeNull();
  });
});

describe('a failed install', () => {
  it('shows the generic text, drops the bar and re-checks exactly once', async () => {
    for (const found of [V, null]) {
      const fake = fakeContext({ availableUpdate: V });
      fake.install.mockImplementation(async (onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: 10 } });
        onEvent({ event: 'Finished' });
        throw 'Update installation failed: the signature does not match';
      });
      fake.check.mockResolvedValue(found);
      await installUpdateNow(fake.ctx);
      expect(fake.state.updateMessage).toBe(INSTALL_FAILED_TEXT);
      expect(fake.state.installProgress).toBeNull();
      expect(fake.calls).toEqual(['install', 'check']);
      // The failure stays readable: nothing after the re-check clears it.
      expect(fake.state.availableUpdate).toEqual(V);
      expect(fake.state.installingUpdate).toBe(false);
    }
  });

  it('shows an error object’s own message; NO_PENDING_UPDATE is not told apart', async () => {
    const fake = fakeContext({ availableUpdate: V });
    fake.install.mockRejectedValue(new Error('The page lost its host.'));
    await installUpdateNow(fake.ctx);
    expect(fake.state.updateMessage).toBe('The page lost its host.');
    fake.install.mockRejectedValue('NO_PENDING_UPDATE');
    await installUpdateNow(fake.ctx);
    expect(fake.state.updateMessage).toBe(INSTALL_FAILED_TEXT);
  });

  it('keeps the failure line when the re-check itself fails, and a new install clears it', async () => {
    const fake = fakeContext({ availableUpdate: V });
    fake.install.mockRejectedValueOnce('Update installation failed: timeout');
    fake.check.mockRejectedValue('Update check failed: timeout');
    await installUpdateNow(fake.ctx);
    expect(fake.state.updateMessage).toBe(INSTALL_FAILED_TEXT);
    const download = deferred<void>();
    fake.install.mockReturnValue(download.promise);
    const again = installUpdateNow(fake.ctx);
    expect(fake.state.updateMessage).toBeNull();
    download.resolve();
    await again;
  });

  it('ignores progress that arrives after the answer', async () => {
    const fake = fakeContext({ availableUpdate: V });
    let send!: (event: DownloadEvent) => void;
    fake.install.mockImplementation(async (onEvent) => {
      send = onEvent;
      throw 'Update installation failed: timeout';
    });
    await installUpdateNow(fake.ctx);
    send({ event: 'Finished' });
    expect(fake.state.installProgress).toBeNull();
  });
});

describe('compact mode and the dialog', () => {
  it('an automatic check leaves compact mode to show the dialog while control is off', async () => {
    const fake = fakeContext({ compact: true, availableUpdate: null });
    fake.check.mockResolvedValue(V);
    await runUpdateCheck(fake.ctx);
    expect(fake.calls).toEqual(['check', 'leaveCompactMode']);
    expect(fake.instants.compact).toBe(false);
    expect(updateDialogVisible(fake.state)).toBe(true);
  });

  it('an automatic check leaves compact mode also while control runs in compact mode, and control stays on', async () => {
    const fake = fakeContext({ compact: true, controlActive: true, cameraOn: true });
    fake.check.mockResolvedValue(V);
    await runUpdateCheck(fake.ctx);
    expect(fake.calls).toEqual(['check', 'leaveCompactMode']);
    expect(fake.state).toMatchObject({ compact: false, controlActive: true, cameraOn: true, availableUpdate: V });
    expect(updateDialogVisible(fake.state)).toBe(true);
  });

  it('a manual check shows the dialog at once, also while control runs', async () => {
    const fake = fakeContext({ compact: true, controlActive: true });
    fake.check.mockResolvedValue(V);
    await runUpdateCheck(fake.ctx, true);
    expect(fake.calls).toEqual(['check', 'leaveCompactMode']);
    expect(updateDialogVisible(fake.state)).toBe(true);
    expect(fake.instants.updateCheckRunning).toBe(false);
  });

  it('a window that cannot leave compact mode keeps the strip and ends the check', async () => {
    const fake = fakeContext({ compact: true });
    fake.check.mockResolvedValue(V);
    fake.windowChanges = false;
    await runUpdateCheck(fake.ctx, true);
    expect(fake.calls).toEqual(['check', 'leaveCompactMode']);
    expect(fake.state.availableUpdate).toEqual(V);
    expect(updateDialogVisible(fake.state)).toBe(false);
    expect(fake.instants.updateCheckRunning).toBe(false);
  });

  it('the version put off stays in compact mode', async () => {
    const fake = fakeContext(
      { compact: true, availableUpdate: V, updateDialogHidden: true },
      { dismissedUpdateVersion: V.version },
    );
    fake.check.mockResolvedValue(V);
    await runUpdateCheck(fake.ctx);
    expect(fake.calls).toEqual(['check']);
  });
});
