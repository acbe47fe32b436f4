/**
 * The controller's system-wide shortcuts and the host events it answers. Each installation acts
 * only while it is current: a controller that is removed and mounted again (React does that in
 * development) leaves exactly one live installation, even though the shell gives shortcuts back
 * and takes listeners off asynchronously.
 */
import type { ShortcutEvent, ShortcutHandler } from '../../shell/globalShortcut';
import type { HostEvent, UnlistenFn } from '../../shell/events';

export const START_STOP_SHORTCUT = 'CommandOrControl+Shift+F';
export const MAPPER_SHORTCUT = 'CommandOrControl+Shift+M';

export const HOST_EVENTS = {
  toggle: 'wrenlow://toggle',
  start: 'wrenlow://start',
  stop: 'wrenlow://stop',
  showSettings: 'wrenlow://show-settings',
  compactRequest: 'wrenlow://compact-request',
  profilesUpdated: 'wrenlow://profiles-updated',
  prepareExit: 'wrenlow://prepare-exit',
} as const;

/** The shell services an installation uses. */
export interface HostEventShell {
  register(shortcut: string, handler: ShortcutHandler): Promise<void>;
  unregister(shortcut: string): Promise<void>;
  listen(event: string, handler: (event: HostEvent<unknown>) => void): Promise<UnlistenFn>;
}

/** What the shortcuts and events do, read from the controller's state at the moment they arrive. */
export interface HostEventActions {
  /** The instant control flag. */
  controlActive(): boolean;
  /** The instant compact flag. */
  compact(): boolean;
  pauseTracking(): unknown;
  startAndCompact(): unknown;
  openMapperForFocusedApp(): unknown;
  setCompactMode(compact: boolean): unknown;
  loadBootstrap(): unknown;
}

// Shortcut registrations of every installation of this page, one after the other, so that an old
// installation's give-back can never land after a newer one's registration.
let shortcutQueue: Promise<void> = Promise.resolve();
let newestInstallation = 0;

function enqueue(step: () => Promise<void>): Promise<void> {
  // Each step ignores its own failures; the queue only keeps the order.
  shortcutQueue = shortcutQueue.then(step).catch(() => undefined);
  return shortcutQueue;
}

/**
 * Runs an action at once, on the state of this moment, without letting its failure escape as an
 * unhandled rejection (the actions report their own failures in the window).
 */
function run(action: () => unknown): void {
  try {
    const outcome = action();
    if (outcome instanceof Promise) outcome.catch(() => undefined);
  } catch {
    // See above.
  }
}

export interface Installation {
  /** Undoes the installation; safe to call more than once. */
  teardown(): void;
  /** Settles once the shortcuts and listeners have been set up (or failed to). */
  ready: Promise<void>;
}

function listenWhileCurrent(
  shell: HostEventShell,
  entries: ReadonlyArray<readonly [string, () => void]>,
  isCurrent: () => boolean,
): Array<Promise<UnlistenFn | null>> {
  // A listener the shell refused (null): that host event does nothing, the window's buttons still do.
  return entries.map(([event, handler]) =>
    shell
      .listen(event, () => {
        if (isCurrent()) handler();
      })
      .catch(() => null),
  );
}

function unlistenWhenReady(listening: ReadonlyArray<Promise<UnlistenFn | null>>): void {
  for (const pending of listening) {
    // A listener that cannot be removed acts no more: it is no longer current.
    void pending.then((unlisten) => unlisten?.()).catch(() => undefined);
  }
}

/** Registers the two shortcuts and listens to the six host events (the exit event apart). */
export function bindShortcutsAndEvents(shell: HostEventShell, actions: HostEventActions): Installation {
  const id = ++newestInstallation;
  let current = true;
  const isCurrent = () => current;
  const onPress = (action: () => unknown) => (event: ShortcutEvent) => {
    if (current && event.state === 'Pressed') run(action);
  };
  const shortcuts: Array<[string, ShortcutHandler]> = [
    [
      START_STOP_SHORTCUT,
      onPress(() => (actions.controlActive() ? actions.pauseTracking() : actions.startAndCompact())),
    ],
    [MAPPER_SHORTCUT, onPress(() => actions.openMapperForFocusedApp())],
  ];
  const registered = enqueue(async () => {
    for (const [shortcut, handler] of shortcuts) {
      if (!current) return;
      // One shortcut that cannot be had (another program holds it) must not cost the other.
      await shell.register(shortcut, handler).catch(() => undefined);
    }
  });

  const when = (condition: () => boolean, action: () => unknown) => () => {
    if (condition()) run(action);
  };
  const on = actions.controlActive;
  const off = () => !actions.controlActive();
  const listening = listenWhileCurrent(
    shell,
    [
      [HOST_EVENTS.toggle, () => run(() => (on() ? actions.pauseTracking() : actions.startAndCompact()))],
      [HOST_EVENTS.start, when(off, actions.startAndCompact)],
      [HOST_EVENTS.stop, when(on, actions.pauseTracking)],
      [HOST_EVENTS.showSettings, when(actions.compact, () => actions.setCompactMode(false))],
      [HOST_EVENTS.compactRequest, when(on, () => actions.setCompactMode(true))],
      [HOST_EVENTS.profilesUpdated, () => run(actions.loadBootstrap)],
    ],
    isCurrent,
  );

  return {
    ready: Promise.all([registered, ...listening]).then(() => undefined),
    teardown() {
      if (!current) return;
      current = false;
      void enqueue(async () => {
        // A newer installation holds the shortcuts (or takes them next): giving them back now
        // would take them from it.
        if (newestInstallation !== id) return;
        // A shortcut that stays registered acts no more: its installation is no longer current.
        for (const [shortcut] of shortcuts) await shell.unregister(shortcut).catch(() => undefined);
      });
      unlistenWhenReady(listening);
    },
  };
}

/**
 * Listens to the host's exit event, apart from the others: it stays for the controller's whole
 * life, and the answer itself runs at most once per page.
 */
export function installExitAnswer(shell: HostEventShell, answerPrepareExit: () => unknown): Installation {
  let current = true;
  const listening = listenWhileCurrent(shell, [[HOST_EVENTS.prepareExit, () => run(answerPrepareExit)]], () => current);
  return {
    ready: Promise.all(listening).then(() => undefined),
    teardown() {
      if (!current) return;
      current = false;
      unlistenWhenReady(listening);
    },
  };
}
