/**
 * One thin wrapper per native command the controller uses. Each passes the named arguments and
 * answers what the command answers; a refused command rejects with the host's plain error text,
 * unchanged, and the caller decides what it means.
 */
import type { ControlAction, Region } from '../../controls/controlSet';
import { openScreenMapper, realMapperShell, type MapperShell } from '../../mapper/openScreenMapper';
import { desktopPlatform, invokeCommand, type InvokeCommand } from '../../shell/hostCommands';
import { getCurrentWindow } from '../../shell/window';
import { applyWindowMode, type ModeWindow } from './windowMode';
import type { ActiveWindowInfo, ControlActionsResult, DownloadEvent, UpdateSummary } from './nativeTypes';
import { checkForUpdate, installUpdate } from './updateBridge';

/** How the bridge calls a command; tests give it their own. */
export type Invoke = InvokeCommand;

export interface NativeBridge {
  executeControlActions(actions: readonly ControlAction[], regions: readonly Region[]): Promise<ControlActionsResult>;
  /** Null when the foreground window cannot be read. */
  getActiveWindowInfo(): Promise<ActiveWindowInfo | null>;
  setTrackingActive(active: boolean): Promise<void>;
  getDesktopPlatform(): Promise<string>;
  /** The program ends; the promise may never settle. */
  quitApp(): Promise<void>;
  /**
   * Gives this window its compact or its full shape, step by step; the first failing step ends it
   * and rejects with the host's text.
   */
  setCompactMode(compact: boolean): Promise<void>;
  /** Opens the screen mapper over the target window (closing an open one first). */
  openScreenMapper(target: ActiveWindowInfo, controlSetId: string): Promise<void>;
  /** Null when no update is offered. */
  checkForUpdate(): Promise<UpdateSummary | null>;
  /** Resolves when the host answers; progress arrives on `onEvent` in the order sent. */
  installUpdate(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

/** The windows the bridge shapes and opens. */
export interface BridgeWindows {
  current(): ModeWindow;
  mapperShell: MapperShell;
}

const realWindows: BridgeWindows = { current: getCurrentWindow, mapperShell: realMapperShell };

export function createNativeBridge(invoke: Invoke = invokeCommand, windows: BridgeWindows = realWindows): NativeBridge {
  return {
    executeControlActions: (actions, regions) => invoke('execute_control_actions', { actions, regions }),
    getActiveWindowInfo: () => invoke('get_active_window_info'),
    setTrackingActive: async (active) => {
      await invoke('set_tracking_active', { active });
    },
    getDesktopPlatform: () => desktopPlatform(invoke),
    quitApp: async () => {
      await invoke('quit_app');
    },
    setCompactMode: (compact) => applyWindowMode(windows.current(), compact),
    openScreenMapper: async (target, controlSetId) => {
      await openScreenMapper(target, controlSetId, windows.mapperShell);
    },
    checkForUpdate,
    installUpdate,
  };
}
