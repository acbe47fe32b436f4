/**
 * One thin wrapper per native command the controller uses. Each passes the named arguments and
 * answers what the command answers; a refused command rejects with the host's plain error text,
 * unchanged, and the caller decides what it means.
 */
import type { ControlAction, Region } from '../controls/controlSet';
import { invoke as shellInvoke, type InvokeArgs } from '../shell/invoke';
import type { ActiveWindowInfo, ControlActionsResult, DownloadEvent, UpdateSummary } from './nativeTypes';
import { checkForUpdate, installUpdate } from './updateBridge';

export type Invoke = <T = unknown>(cmd: string, args?: InvokeArgs) => Promise<T>;

export interface NativeBridge {
  executeControlActions(actions: readonly ControlAction[], regions: readonly Region[]): Promise<ControlActionsResult>;
  /** Null when the foreground window cannot be read. */
  getActiveWindowInfo(): Promise<ActiveWindowInfo | null>;
  setTrackingActive(active: boolean): Promise<void>;
  getDesktopPlatform(): Promise<string>;
  /** The program ends; the promise may never settle. */
  quitApp(): Promise<void>;
  /** Full or compact window geometry for the current window. */
  setCompactMode(compact: boolean): Promise<void>;
  /** Opens the screen mapper window for the given foreground application. */
  openScreenMapper(target: ActiveWindowInfo | null): Promise<void>;
  /** Null when no update is offered. */
  checkForUpdate(): Promise<UpdateSummary | null>;
  /** Resolves when the host answers; progress arrives on `onEvent` in the order sent. */
  installUpdate(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

export function createNativeBridge(invoke: Invoke = shellInvoke): NativeBridge {
  return {
    executeControlActions: (actions, regions) =>
      invoke<ControlActionsResult>('execute_control_actions', { actions, regions }),
    getActiveWindowInfo: () => invoke<ActiveWindowInfo | null>('get_active_window_info'),
    setTrackingActive: async (active) => {
      await invoke('set_tracking_active', { active });
    },
    getDesktopPlatform: () => invoke<string>('desktop_platform'),
    quitApp: async () => {
      await invoke('quit_app');
    },
    // Window geometry of compact mode and the screen mapper window are built with those features.
    setCompactMode: async () => {},
    openScreenMapper: async () => {},
    checkForUpdate,
    installUpdate,
  };
}
