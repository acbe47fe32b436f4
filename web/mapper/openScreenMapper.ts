/**
 * Opens the screen-mapper window exactly over the target window. At most one mapper is open: an
 * existing one is closed first.
 */
import { createWebviewWindow, type WebviewWindowOptions } from '../shell/webviewWindow';
import { availableMonitors, getWindow, type Monitor, type ShellWindow } from '../shell/window';
import { mapperWindowBounds, type ScreenRect } from './mapperGeometry';
import { mapperPageUrl } from './mapperQuery';

export const MAPPER_LABEL = 'mapper';
export const MAPPER_TITLE = 'Wrenlow screen mapper';

/** The target window as the foreground-window query reports it, in physical screen pixels. */
export interface MapperTargetWindow extends ScreenRect {
  appName: string;
}

/** The shell operations the opening needs. */
export interface MapperShell {
  getWindow(label: string): Promise<Pick<ShellWindow, 'close'> | null>;
  availableMonitors(): Promise<Monitor[]>;
  createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<ShellWindow>;
}

export const realMapperShell: MapperShell = { getWindow, availableMonitors, createWebviewWindow };

/** Rejects with the host's text when the window cannot be made. */
export async function openScreenMapper(
  target: MapperTargetWindow,
  controlSetId: string,
  shell: MapperShell = realMapperShell,
): Promise<ShellWindow> {
  try {
    await (await shell.getWindow(MAPPER_LABEL))?.close();
  } catch {
    // A mapper that cannot be found or closed is gone already, or the create below says why.
  }
  const monitors = await shell.availableMonitors().catch((): Monitor[] => []);
  const bounds = mapperWindowBounds(target, monitors);
  return shell.createWebviewWindow(MAPPER_LABEL, {
    url: mapperPageUrl(controlSetId, target.appName),
    title: MAPPER_TITLE,
    ...bounds,
    decorations: false,
    transparent: true,
    alwaysOnTop: true,
    resizable: false,
    skipTaskbar: true,
    focus: true,
  });
}
