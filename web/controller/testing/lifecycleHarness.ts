/**
 * The whole controller window over fakes whose every awaited answer waits until a step settles it:
 * the account and pairing requests, the camera, each engine load, the native calls. A step is what
 * a user or the host does (a click on a button that is there and enabled, a shortcut, a tray item,
 * a host event), the answer of one waiting call (a success or a failure, in any order), or time
 * passing. The property test draws random steps; the regression tests replay fixed ones.
 *
 * The fakes keep what the outside world holds: the streams the camera has open, the host's
 * tracking flag and window shape, the stored token, the local calibration records. `violations`
 * reads the invariants a user relies on from them and from the window's state.
 */
import { isCalibrationComplete } from '../../calibration/calibrationProfile';
import { ServiceErrorCode, type BootstrapData } from '../../service/serviceTypes';
import type { ShortcutHandler } from '../../shell/globalShortcut';
import type { TrackingSessionOptions } from '../../tracking/trackingSession';
import { engineSnapshot } from '../../tracking/testing/snapshots';
import { changeAccount, connectAccount, loadBootstrap } from '../roads/account';
import type { TimerId, TrackingSessionHandle } from '../context/context';
import { toggleCompact } from '../handlers/compact';
import { startButtonDisabled } from '../context/controlTexts';
import { toggleTracking } from '../roads/controlStart';
import { calibrationComplete, showsMainContent } from '../context/derived';
import { openControllerWindow } from '../window/opening';
import { runTrackingSelfCheck } from '../handlers/selfCheck';
import { HOST_EVENTS, START_STOP_SHORTCUT } from '../window/shortcutsAndEvents';
import { updateContextOf } from '../window/updateAdapter';
import { installUpdateNow, putOffUpdate, runUpdateCheck, updateDialogVisible } from '../roads/updates';
import { cancelCalibration, skipCalibrationStep, startCalibration } from '../roads/wizard';
import { createFakeContext, type FakeContext } from './fakeContext';
import { CAMERA, bootstrap, calibrationFor } from './startableContext';

/** What a user or the host does. */
export type Act =
  | 'connect'
  | 'switchAccount'
  | 'refresh'
  | 'calibrate'
  | 'skip'
  | 'skipEveryStep'
  | 'cancel'
  | 'lookStraight'
  | 'startButton'
  | 'compactToggleTracking'
  | 'shortcut'
  | 'trayToggle'
  | 'trayOpen'
  | 'compactButton'
  | 'retry'
  | 'checkForUpdates'
  | 'installUpdate'
  | 'updateLater'
  | 'tokenExpires'
  | 'exit'
  | 'pageHide';

export type Step =
  | { act: Act }
  /** Does the one at this place (counted round) among the acts the window and host offer now. */
  | { offer: number; among: keyof typeof ACT_GROUPS }
  /** Answers the waiting call at this place (oldest first, counted round) with a success or a failure. */
  | { answer: number; ok: boolean }
  /**
   * Answers the oldest (or the newest) waiting call of this kind; nothing when there is none, as
   * when a mended window no longer makes that call at that moment.
   */
  | { reply: CallKind; ok: boolean; newest?: boolean }
  | { wait: number };

export const COMMON_ACTS: readonly Act[] = [
  'connect',
  'switchAccount',
  'refresh',
  'calibrate',
  'skip',
  'skipEveryStep',
  'cancel',
  'lookStraight',
  'startButton',
  'compactToggleTracking',
  'shortcut',
  'trayToggle',
  'trayOpen',
  'compactButton',
  'retry',
  'checkForUpdates',
  'installUpdate',
  'updateLater',
];

export const ACT_GROUPS = {
  common: COMMON_ACTS,
  /** The calibration's own, drawn apart too, since a run of it takes many steps. */
  calibration: ['calibrate', 'skip', 'skipEveryStep', 'cancel', 'lookStraight'],
  /** What ends or spoils a run; the random runs draw these seldom, so most get far before one. */
  rare: ['tokenExpires', 'exit', 'pageHide'],
} as const satisfies Record<string, readonly Act[]>;

/** The kinds of call that wait for a step to answer them. */
export type CallKind =
  | 'bootstrap'
  | 'pairing'
  | 'clearToken'
  | 'camera'
  | 'engineLoad'
  | 'selfCheck'
  | 'trackingFlag'
  | 'windowShape'
  | 'updateCheck'
  | 'install'
  | 'upload'
  | 'quit';

interface Waiting {
  kind: CallKind;
  settle(ok: boolean): void;
}

interface Timer {
  id: number;
  due: number;
  delay: number;
  run: () => void;
  every: number | null;
}

/** The time between two things a person does in the random runs. */
const USER_PAUSE_MS = 100;

/** Lets every promise chain that does not wait for a step run to its end. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

const FAILURES: Record<CallKind, string> = {
  bootstrap: 'Wrenlow could not reach its server. Check the internet connection, then try again.',
  pairing: 'Pairing timed out. Start again.',
  clearToken: 'The credential store is locked.',
  camera: 'The camera is busy or unavailable. Close other apps using it, then try again.',
  engineLoad: 'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.',
  selfCheck: 'Wrenlow vision assets are missing from this installation. Reinstall or update Wrenlow, then try again.',
  trackingFlag: 'Input controller unavailable',
  windowShape: 'cannot change the window',
  updateCheck: 'Update check failed.',
  install: 'The update download failed.',
  upload: 'Wrenlow could not reach its server.',
  quit: 'cannot quit',
};

const SIGNED_OUT: readonly string[] = [ServiceErrorCode.NotConnected, ServiceErrorCode.ControllerAuthExpired];

export class Lifecycle {
  readonly ctx: FakeContext;
  readonly waiting: Waiting[] = [];
  /** What the outside world holds. */
  token: 'valid' | 'none' | 'expired';
  /** Pairings so far; each gives a new token. */
  pairings = 0;
  hostTrackingFlag = false;
  openStreams = new Set<MediaStream>();
  cameraOpensAfterEnd = 0;
  /** A request was answered with a signed-out code and no pairing has succeeded since. */
  signedOutSeen = false;
  /** The exit was answered or the page went away: only answers of waiting calls come after. */
  ended = false;
  steps = 0;
  /** What each step did, in words: the acts done and the calls answered. */
  readonly log: string[] = [];
  /** The states the run went through, for telling how far the random runs get. */
  readonly reached = new Set<string>();
  private now = 1_000_000;
  private timers: Timer[] = [];
  private nextTimer = 1;
  private sessions: Array<{ options: TrackingSessionOptions; closed: boolean; started: boolean }> = [];
  private shortcut: ShortcutHandler | null = null;
  private hostEvents = new Map<string, () => void>();
  private pageHide: (() => void) | null = null;
  private close: () => void = () => {};

  constructor({ signedIn = true }: { signedIn?: boolean } = {}) {
    this.token = signedIn ? 'valid' : 'none';
    const record = calibrationFor();
    const ctx = createFakeContext({ calibration: record });
    this.ctx = ctx;
    ctx.calibrations.saveCalibration(record);
    ctx.clock = { now: () => this.now };
    ctx.timers = {
      setTimeout: (run, ms) => this.addTimer(run, ms, null),
      clearTimeout: (id) => this.clearTimer(id),
      setInterval: (run, ms) => this.addTimer(run, ms, ms),
      clearInterval: (id) => this.clearTimer(id),
    };
    this.installFakes();
  }

  /** Opens the window as the page does when it loads. */
  async open(): Promise<void> {
    const target = globalThis as unknown as Record<string, unknown>;
    const had = { add: target.addEventListener, remove: target.removeEventListener };
    target.addEventListener = (name: string, listener: () => void) => {
      if (name === 'pagehide') this.pageHide = listener;
    };
    target.removeEventListener = () => {};
    try {
      this.close = openControllerWindow(this.ctx);
    } finally {
      target.addEventListener = had.add;
      target.removeEventListener = had.remove;
    }
    await settle();
  }

  /** Removes the window's installations (shortcuts, timers) so the next window starts alone. */
  async dispose(): Promise<void> {
    this.ended = true;
    this.close();
    await settle();
  }

  private addTimer(run: () => void, delay: number, every: number | null): TimerId {
    const id = this.nextTimer++;
    this.timers.push({ id, due: this.now + delay, delay, run, every });
    return id as unknown as TimerId;
  }

  private clearTimer(id: TimerId): void {
    this.timers = this.timers.filter((timer) => timer.id !== (id as unknown as number));
  }

  private wait<T>(kind: CallKind, answer: () => T): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      this.waiting.push({
        kind,
        settle: (ok) => {
          if (!ok) return reject(new Error(FAILURES[kind]));
          try {
            resolve(answer());
          } catch (reason) {
            reject(reason);
          }
        },
      });
    });
  }

  /** The service's answer to a request sent with the token of that pairing. */
  private accountAnswer(pairingAtRequest: number): BootstrapData {
    // A token deleted since (a switch of account) is one the service no longer knows; the page
    // has moved on to the new account and drops the answer.
    if (pairingAtRequest !== this.pairings) throw new Error(ServiceErrorCode.ControllerAuthExpired);
    if (this.token === 'valid') return bootstrap();
    const code = this.token === 'expired' ? ServiceErrorCode.ControllerAuthExpired : ServiceErrorCode.NotConnected;
    // The client forgets a token the service refused.
    this.token = 'none';
    this.signedOutSeen = true;
    throw new Error(code);
  }

  private installFakes(): void {
    const { fakes } = this.ctx;
    fakes.service.fetchBootstrap = () => {
      const pairing = this.pairings;
      return this.wait('bootstrap', () => this.accountAnswer(pairing));
    };
    fakes.service.pairDevice = () =>
      this.wait('pairing', () => {
        this.pairings += 1;
        this.token = 'valid';
        this.signedOutSeen = false;
        return bootstrap();
      });
    fakes.service.clearControllerToken = () => this.wait('clearToken', () => void (this.token = 'none'));
    fakes.service.createAccountCalibration = () => {
      const pairing = this.pairings;
      return this.wait('upload', () => {
        this.accountAnswer(pairing);
        throw new Error(FAILURES.upload);
      });
    };
    fakes.camera.openCamera = () => {
      if (this.ended) this.cameraOpensAfterEnd += 1;
      return this.wait('camera', () => {
        const track = {
          readyState: 'live',
          stop: () => {
            track.readyState = 'ended';
            this.openStreams.delete(stream);
          },
        };
        const stream = { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream;
        this.openStreams.add(stream);
        return stream;
      });
    };
    fakes.camera.identifyCamera = async () => ({ ...CAMERA, deviceId: 'camera' });
    fakes.camera.stopStream = (stream) => stream?.getTracks().forEach((track) => track.stop());
    // The host takes each value when it receives the call; a failure loses only the answer.
    fakes.bridge.setTrackingActive = (active) => {
      this.hostTrackingFlag = active;
      return this.wait('trackingFlag', () => undefined);
    };
    fakes.bridge.setCompactMode = () => this.wait('windowShape', () => undefined);
    fakes.bridge.checkForUpdate = () => this.wait('updateCheck', () => ({ version: '1.1.0', currentVersion: '1.0.9' }));
    fakes.bridge.installUpdate = () => this.wait('install', () => undefined);
    fakes.bridge.quitApp = () => this.wait('quit', () => undefined);
    fakes.shortcuts.register = async (accelerator, handler) => {
      if (accelerator === START_STOP_SHORTCUT) this.shortcut = handler;
    };
    fakes.events.listen = async (event, handler) => {
      this.hostEvents.set(event, () => handler({ event, payload: undefined }));
      return () => {
        this.hostEvents.delete(event);
      };
    };
    this.ctx.tracking = {
      createSession: (_video, options): TrackingSessionHandle => {
        const session = { options, closed: false, started: false };
        this.sessions.push(session);
        return {
          initialize: () => this.wait(options.checkOnly ? 'selfCheck' : 'engineLoad', () => undefined),
          start: () => void (session.started = true),
          stop: () => void (session.started = false),
          recenter: () => {},
          configureEngine: () => {},
          close: () => {
            session.closed = true;
            session.started = false;
          },
        };
      },
    };
  }

  // ---- what the window offers ----

  private get state() {
    return this.ctx.store.get();
  }

  private fullView(): boolean {
    return !this.state.compact;
  }

  private mainContent(): boolean {
    return this.fullView() && showsMainContent(this.state);
  }

  private dockShown(): boolean {
    return this.mainContent() && this.state.calibrating && this.state.startupProgress === null;
  }

  private skipShown(): boolean {
    const s = this.state;
    return this.dockShown() && s.calibrationStep !== null && !s.neutralPhase && !s.returningToCentre;
  }

  private startButtonEnabled(): boolean {
    const s = this.state;
    return this.mainContent() && !startButtonDisabled({ ...s, calibrationComplete: calibrationComplete(s) });
  }

  /** The calibration panel's button (Calibrate camera or Recalibrate). */
  private calibrateEnabled(): boolean {
    const s = this.state;
    return this.mainContent() && !s.controlActive && s.startupProgress === null && s.trackingCheck === 'READY';
  }

  private retryShown(): boolean {
    return this.mainContent() && this.state.trackingCheck === 'ERROR';
  }

  private updateLinkEnabled(): boolean {
    return this.mainContent() && !this.state.installingUpdate;
  }

  private dialogEnabled(): boolean {
    return this.fullView() && updateDialogVisible(this.state) && !this.state.installingUpdate;
  }

  private feedFrames(count: number): void {
    const session = this.ctx.controller.trackingSession;
    const options = this.sessions.find((entry) => !entry.closed && entry.started)?.options;
    if (!session || !options) return;
    for (let i = 0; i < count; i += 1) options.onSnapshot(engineSnapshot());
  }

  /** Whether the window or the host offers this now: a button shown and enabled, a registered shortcut or listener. */
  offers(act: Act): boolean {
    if (this.ended) return false;
    const s = this.state;
    switch (act) {
      case 'connect':
        return this.fullView() && s.connected === false;
      case 'switchAccount':
        return this.fullView() && s.connected === true;
      case 'refresh':
        return this.mainContent();
      case 'calibrate':
        return this.calibrateEnabled();
      case 'skip':
      case 'skipEveryStep':
        return this.skipShown();
      case 'cancel':
        return this.dockShown();
      case 'lookStraight':
        return this.ctx.controller.trackingSession !== null;
      case 'startButton':
        return this.startButtonEnabled();
      case 'compactToggleTracking':
        return s.compact;
      case 'shortcut':
        return this.shortcut !== null;
      case 'trayToggle':
        return this.hostEvents.has(HOST_EVENTS.toggle);
      case 'trayOpen':
        return this.hostEvents.has(HOST_EVENTS.showSettings);
      case 'compactButton':
        return s.compact || (this.mainContent() && s.controlActive);
      case 'retry':
        return this.retryShown();
      case 'checkForUpdates':
        return this.updateLinkEnabled();
      case 'installUpdate':
      case 'updateLater':
        return this.dialogEnabled();
      case 'tokenExpires':
        return this.token === 'valid';
      case 'exit':
        return this.hostEvents.has(HOST_EVENTS.prepareExit);
      case 'pageHide':
        return this.pageHide !== null;
    }
  }

  /** Does what the step says, if the window or the host offers it now; answers whether it did. */
  private perform(act: Act): boolean {
    if (!this.offers(act)) return false;
    const ctx = this.ctx;
    const run = (action: () => unknown) => void Promise.resolve(action());
    switch (act) {
      case 'connect':
        run(() => connectAccount(ctx));
        break;
      case 'switchAccount':
        run(() => changeAccount(ctx));
        break;
      case 'refresh':
        run(() => loadBootstrap(ctx));
        break;
      case 'calibrate':
        run(() => startCalibration(ctx));
        break;
      case 'skip':
        skipCalibrationStep(ctx);
        break;
      case 'skipEveryStep':
        while (this.skipShown()) {
          skipCalibrationStep(ctx);
          this.feedFrames(7);
        }
        break;
      case 'cancel':
        run(() => cancelCalibration(ctx));
        break;
      case 'lookStraight':
        this.feedFrames(7);
        break;
      case 'startButton':
      case 'compactToggleTracking':
        run(() => toggleTracking(ctx));
        break;
      case 'shortcut':
        run(() => this.shortcut?.({ shortcut: START_STOP_SHORTCUT, id: 1, state: 'Pressed' }));
        break;
      case 'trayToggle':
        this.fire(HOST_EVENTS.toggle);
        break;
      case 'trayOpen':
        this.fire(HOST_EVENTS.showSettings);
        break;
      case 'compactButton':
        run(() => toggleCompact(ctx));
        break;
      case 'retry':
        run(() => runTrackingSelfCheck(ctx));
        break;
      case 'checkForUpdates':
        run(() => runUpdateCheck(updateContextOf(ctx), true));
        break;
      case 'installUpdate':
        run(() => installUpdateNow(updateContextOf(ctx)));
        break;
      case 'updateLater':
        putOffUpdate(updateContextOf(ctx));
        break;
      case 'tokenExpires':
        this.token = 'expired';
        break;
      case 'exit':
        this.fire(HOST_EVENTS.prepareExit);
        this.ended = true;
        break;
      case 'pageHide':
        this.pageHide?.();
        this.ended = true;
        break;
    }
    return true;
  }

  private fire(event: string): boolean {
    const handler = this.hostEvents.get(event);
    if (!handler) return false;
    handler();
    return true;
  }

  private async advance(ms: number): Promise<void> {
    const end = this.now + ms;
    for (;;) {
      const next = this.timers.filter((timer) => timer.due <= end).sort((a, b) => a.due - b.due || a.id - b.id)[0];
      if (!next) break;
      this.now = next.due;
      if (next.every === null) this.clearTimer(next.id as unknown as TimerId);
      else next.due += next.every;
      next.run();
      await settle();
    }
    this.now = end;
  }

  /** Answers the oldest waiting call of that kind; for tests that name the call they answer. */
  async answer(kind: CallKind, ok = true): Promise<void> {
    if (!this.waiting.some((call) => call.kind === kind)) {
      throw new Error(`no ${kind} call is waiting (waiting: ${this.waiting.map((call) => call.kind).join(', ')})`);
    }
    await this.step({ reply: kind, ok });
  }

  /** Runs one step and lets the page react to it; answers whether it changed anything. */
  async step(step: Step): Promise<boolean> {
    this.steps += 1;
    let acted = false;
    if ('act' in step) {
      acted = this.perform(step.act);
      if (acted) this.log.push(step.act);
    } else if ('offer' in step) {
      // A person's next click comes a moment later; the window's short timers run meanwhile.
      await this.advance(USER_PAUSE_MS);
      const offered = ACT_GROUPS[step.among].filter((act) => this.offers(act));
      if (offered.length > 0) {
        const act = offered[step.offer % offered.length];
        acted = this.perform(act);
        this.log.push(act);
      }
    } else if ('reply' in step) {
      const matching = this.waiting.filter((call) => call.kind === step.reply);
      const call = step.newest ? matching.at(-1) : matching[0];
      if (call) {
        this.waiting.splice(this.waiting.indexOf(call), 1);
        this.log.push(`${step.ok ? 'answer' : 'fail'} ${call.kind}`);
        call.settle(step.ok);
        acted = true;
      }
    } else if ('answer' in step) {
      if (this.waiting.length > 0) {
        const [call] = this.waiting.splice(step.answer % this.waiting.length, 1);
        this.log.push(`${step.ok ? 'answer' : 'fail'} ${call.kind}`);
        call.settle(step.ok);
        acted = true;
      }
    } else {
      this.log.push(`wait ${step.wait} ms`);
      await this.advance(step.wait);
      acted = true;
    }
    await settle();
    return acted;
  }

  /** Answers every waiting call with success, oldest first, and lets short timers run, until nothing is left. */
  async drain(): Promise<void> {
    for (let i = 0; i < 500 && (this.waiting.length > 0 || this.shortTimers().length > 0); i += 1) {
      if (this.waiting.length > 0) await this.step({ answer: 0, ok: true });
      else await this.step({ wait: 1000 });
    }
  }

  /** Timers that end a moment of the window (an overlay's hide, a stop after a run), not the update clock. */
  private shortTimers(): Timer[] {
    return this.timers.filter((timer) => timer.every === null && timer.delay < 1000);
  }

  /** Nothing runs: no call waits and no short timer is due. */
  idle(): boolean {
    return this.waiting.length === 0 && this.shortTimers().length === 0;
  }

  // ---- the invariants ----

  violations(): string[] {
    const found: string[] = [];
    const s = this.state;
    const { controller } = this.ctx;
    const kinds = this.waiting.map((call) => call.kind);
    const has = (kind: CallKind) => kinds.includes(kind);
    const openSessions = this.sessions.filter((session) => !session.closed && !session.options.checkOnly);

    // Always.
    if (this.openStreams.size + kinds.filter((kind) => kind === 'camera').length > 1)
      found.push('two cameras open or opening at once');
    if (openSessions.length > 1) found.push('two tracking sessions open at once');
    if (this.cameraOpensAfterEnd > 0) found.push('the camera was asked for after the page let it go');
    if (s.errorBanner !== null && SIGNED_OUT.includes(s.errorBanner))
      found.push(`the banner shows the code ${s.errorBanner}`);
    if (s.trackingCheck === 'CHECKING' && showsMainContent(s) && !has('engineLoad') && !has('selfCheck')) {
      found.push('"Checking…" with no engine load under way');
    }
    if (!has('trackingFlag') && this.hostTrackingFlag !== controller.controlActive) {
      found.push(
        `the host's tracking flag is ${this.hostTrackingFlag} while control is ${controller.controlActive ? 'on' : 'off'}`,
      );
    }
    if (controller.controlActive) this.reached.add('control on');
    if (s.calibrating) this.reached.add('calibrating');
    if (s.calibrationStep !== null && s.calibrationStep > 0) this.reached.add('a calibration step skipped');
    if (s.compact) this.reached.add('compact');
    if (s.installingUpdate) this.reached.add('installing an update');
    if (s.connected === false) this.reached.add('connect panel');
    const stored = this.ctx.calibrations.loadCalibrationFor(CAMERA.key);
    if (!isCalibrationComplete(stored)) found.push("the camera's stored calibration is no longer complete");

    if (!this.idle()) return found;
    // Once nothing runs.
    if (this.ended) {
      if (this.openStreams.size > 0) found.push('the camera is open after the page let it go');
      if (this.hostTrackingFlag) found.push("the host's tracking flag is on after the page let it go");
      return found;
    }
    if (s.startupProgress !== null) found.push('the start overlay shows with no start under way');
    if (this.openStreams.size !== (s.cameraOn ? 1 : 0)) {
      found.push(
        `${this.openStreams.size} camera stream(s) open while the window says the camera is ${s.cameraOn ? 'on' : 'off'}`,
      );
    }
    if (s.cameraOn && !s.controlActive && !s.calibrating)
      found.push('the camera is on with neither control nor calibration');
    if (controller.controlActive !== s.controlActive) found.push('the two copies of controlActive differ');
    if (controller.compact !== s.compact) found.push('the two copies of compact differ');
    if (controller.installingUpdate !== s.installingUpdate) found.push('the two copies of installingUpdate differ');
    if (!s.calibrating && !isCalibrationComplete(s.currentCalibration))
      found.push('the calibration in use is no longer complete');
    if (this.signedOutSeen && s.connected !== false)
      found.push('the account was refused but the connect panel is not shown');
    if (this.mainContent() && !s.controlActive && !s.calibrating) {
      const forward = this.startButtonEnabled() || this.calibrateEnabled() || this.retryShown();
      if (!forward) found.push(`no way forward: Start, Calibrate and Retry all unavailable (check ${s.trackingCheck})`);
    }
    return found;
  }
}

export interface SequenceOutcome {
  /** What was wrong and after which steps; null when every invariant held throughout. */
  failure: string | null;
  /** The window after the run (disposed). */
  lifecycle: Lifecycle;
}

/**
 * Runs steps on a fresh window, then answers every call still waiting; checks the invariants
 * after each step and stops at the first that fails.
 */
export async function runSequence(
  steps: readonly Step[],
  { signedIn = true }: { signedIn?: boolean } = {},
): Promise<SequenceOutcome> {
  const lifecycle = new Lifecycle({ signedIn });
  await lifecycle.open();
  try {
    for (let index = 0; index <= steps.length; index += 1) {
      if (index < steps.length) await lifecycle.step(steps[index]);
      else await lifecycle.drain();
      const wrong = lifecycle.violations();
      if (wrong.length > 0) {
        const drained = index === steps.length ? ' (the last ones while every call was answered)' : '';
        const failure = `${wrong.join('; ')}\n  signed in: ${signedIn}\n  after: ${lifecycle.log.join(', ')}${drained}`;
        return { failure, lifecycle };
      }
    }
    return { failure: null, lifecycle };
  } finally {
    await lifecycle.dispose();
  }
}
