/** A window that records the shape calls made to it, for tests of compact mode. */
import type { LogicalPosition, LogicalSize, Monitor } from '../../shell/window';
import type { ModeWindow } from '../context/windowMode';

export class RecordingWindow implements ModeWindow {
  readonly calls: string[] = [];
  private failing = new Map<keyof ModeWindow, string>();

  constructor(public monitor: Monitor | null) {}

  /** Makes the next calls of that operation reject with the text, as a failed host command does. */
  failAt(operation: keyof ModeWindow, text: string): void {
    this.failing.set(operation, text);
  }

  heal(): void {
    this.failing.clear();
  }

  private record(operation: keyof ModeWindow, call: string): Promise<void> {
    this.calls.push(call);
    const text = this.failing.get(operation);
    return text === undefined ? Promise.resolve() : Promise.reject(text);
  }

  setSize(size: LogicalSize): Promise<void> {
    return this.record('setSize', `setSize ${size.width}x${size.height}`);
  }

  setPosition(position: LogicalPosition): Promise<void> {
    return this.record('setPosition', `setPosition ${position.x},${position.y}`);
  }

  setAlwaysOnTop(onTop: boolean): Promise<void> {
    return this.record('setAlwaysOnTop', `setAlwaysOnTop ${onTop}`);
  }

  setFocusable(focusable: boolean): Promise<void> {
    return this.record('setFocusable', `setFocusable ${focusable}`);
  }

  center(): Promise<void> {
    return this.record('center', 'center');
  }

  async currentMonitor(): Promise<Monitor | null> {
    await this.record('currentMonitor', 'currentMonitor');
    return this.monitor;
  }
}
