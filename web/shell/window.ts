// The program's windows, found by label, and the monitors they are shown on.
// Sizes and positions given to a window are logical pixels; monitors are reported in physical
// pixels with the factor between the two. Every call rejects with the host's text on failure,
// for example 'No window is labelled "mapper".' once that window has closed.
import { hostBridge } from './bridge';
import { invoke } from './invoke';

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface LogicalPosition {
  x: number;
  y: number;
}

export interface LogicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  /** The output's name ("HDMI-1"), or null where the system gives none. */
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  /** Physical pixels per logical pixel. */
  scaleFactor: number;
}

/** One window of the program, by its label; the window itself may since have closed. */
export class ShellWindow {
  constructor(readonly label: string) {}

  /**
   * Asks the window to close, as its close button does. The main window refuses and starts the
   * program's exit instead; any other window is gone when this resolves (this page's own window
   * just after).
   */
  async close(): Promise<void> {
    await invoke<null>('plugin:window|close', { label: this.label });
  }

  async setSize(size: LogicalSize): Promise<void> {
    await invoke<null>('plugin:window|set_size', { label: this.label, width: size.width, height: size.height });
  }

  /** Puts the window's outer top-left corner (its frame, where it has one) at `position`. */
  async setPosition(position: LogicalPosition): Promise<void> {
    await invoke<null>('plugin:window|set_position', { label: this.label, x: position.x, y: position.y });
  }

  async setAlwaysOnTop(onTop: boolean): Promise<void> {
    await invoke<null>('plugin:window|set_always_on_top', { label: this.label, value: onTop });
  }

  /** A window that is not focusable never takes the keyboard focus, even when clicked. */
  async setFocusable(focusable: boolean): Promise<void> {
    await invoke<null>('plugin:window|set_focusable', { label: this.label, value: focusable });
  }

  /** Centres the window in the work area of its monitor. */
  async center(): Promise<void> {
    await invoke<null>('plugin:window|center', { label: this.label });
  }

  /** The monitor that holds most of the window (the nearest one when it is off every monitor). */
  currentMonitor(): Promise<Monitor | null> {
    return invoke<Monitor | null>('plugin:window|current_monitor', { label: this.label });
  }
}

/** The label of this page's window; "main" without a host (a plain browser). */
export function currentWindowLabel(): string {
  return hostBridge()?.label ?? 'main';
}

export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(currentWindowLabel());
}

export async function getAllWindows(): Promise<ShellWindow[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.map((label) => new ShellWindow(label));
}

/** The open window with this label, or null when there is none. */
export async function getWindow(label: string): Promise<ShellWindow | null> {
  const windows = await getAllWindows();
  return windows.find((window) => window.label === label) ?? null;
}

export function availableMonitors(): Promise<Monitor[]> {
  return invoke<Monitor[]>('plugin:window|available_monitors');
}

/** The monitor of this page's window. */
export function currentMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().currentMonitor();
}
