/**
 * The program's own commands (the host's `command_table`, src/lib/dispatcher.cpp): each name with
 * what it takes and what it answers, as the page sees them. The page calls them through
 * `invokeCommand` only, so a misspelt name, a missing argument or a wrong answer type fails the
 * type check. The shell's plug-in commands (`plugin:…`) have their typed wrappers beside this
 * module. A command that fails rejects with the host's error text itself.
 *
 * The actions and regions that `execute_control_actions` carries are the records of
 * `controls/controlSet.ts`, sent as they are; only their types are taken from there.
 */
import type { ControlAction, Region } from '../controls/controlSet';
import type { Channel } from './channel';
import { invoke } from './invoke';

/** The foreground window; coordinates in physical screen pixels. */
export interface ActiveWindowInfo {
  appName: string;
  title: string;
  processPath: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Answer of `execute_control_actions`: one error text per skipped action, in action order. */
export interface ControlActionsResult {
  executed: number;
  skipped: number;
  errors: string[];
}

/** A found update, as the host's updater writes it (src/updater). */
export interface UpdateSummary {
  version: string;
  currentVersion: string;
}

/** The progress messages of an install, in the order the host sends them. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** Each command's arguments (`undefined`: it takes none) and answer. */
export interface HostCommands {
  /** Ends the program; the call may never be answered. */
  quit_app: { args: undefined; result: null };
  desktop_platform: { args: undefined; result: string };
  /** Null when the foreground window cannot be read. */
  get_active_window_info: { args: undefined; result: ActiveWindowInfo | null };
  execute_control_actions: {
    args: { actions: readonly ControlAction[]; regions: readonly Region[] };
    result: ControlActionsResult;
  };
  set_tracking_active: { args: { active: boolean }; result: null };
  /** Refuses a link that is not http or https. */
  open_external_url: { args: { url: string }; result: null };
  /** Null when the credential store holds no token. */
  secure_get_controller_token: { args: undefined; result: string | null };
  /** Refuses a value that is not a valid token. */
  secure_set_controller_token: { args: { value: string }; result: null };
  secure_delete_controller_token: { args: undefined; result: null };
  /** Null when no update is offered. */
  check_for_update: { args: undefined; result: UpdateSummary | null };
  /** Answers once the install has ended; progress arrives on `onEvent`. */
  install_update: { args: { onEvent: Channel<DownloadEvent> }; result: null };
}

export type HostCommandName = keyof HostCommands;
export type CommandArgs<K extends HostCommandName> = HostCommands[K]['args'];
export type CommandResult<K extends HostCommandName> = HostCommands[K]['result'];

/** The arguments after the name: none for a command without any, else its one record. */
type ArgumentList<K extends HostCommandName> = CommandArgs<K> extends undefined ? [] : [args: CommandArgs<K>];

export type InvokeCommand = <K extends HostCommandName>(name: K, ...args: ArgumentList<K>) => Promise<CommandResult<K>>;

/** Calls one of the program's commands through the page's door to the host. */
export const invokeCommand: InvokeCommand = <K extends HostCommandName>(name: K, ...args: ArgumentList<K>) =>
  invoke<CommandResult<K>>(name, (args[0] ?? {}) as Record<string, unknown>);

/**
 * The desktop platform's name ("linux", ...), asked here only: the controller's bridge and
 * pairing both read it through this function.
 */
export function desktopPlatform(invoke: InvokeCommand = invokeCommand): Promise<string> {
  return invoke('desktop_platform');
}
