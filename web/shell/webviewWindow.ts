// New windows with a web view showing a page of the program, with the same bridge and security
// policy as the main window.
//   plugin:webview|create_webview_window {label, url, title, x, y, width, height, decorations,
//     transparent, alwaysOnTop, resizable, skipTaskbar, focus} -> null
import { invoke } from './invoke';
import { ShellWindow } from './window';

export interface WebviewWindowOptions {
  /**
   * The page: a path of the program ("/?mapper=1", "index.html") or an address under its own
   * origin; anything else is refused. Default "/".
   */
  url?: string;
  /** Default: the label. */
  title?: string;
  /** Logical pixels; x and y go together. Without them the window is centred. */
  x?: number;
  y?: number;
  /** Logical pixels; default 800 x 600. */
  width?: number;
  height?: number;
  /** Default true. */
  decorations?: boolean;
  /** A see-through window: the page's own background decides what shows. Default false. */
  transparent?: boolean;
  /** Default false. */
  alwaysOnTop?: boolean;
  /** Default true. */
  resizable?: boolean;
  /** Kept out of the taskbar and the pager. Default false. */
  skipTaskbar?: boolean;
  /** Takes the keyboard focus when it appears. Default true. */
  focus?: boolean;
}

/**
 * Opens a window labelled `label`. Rejects with the host's text when the label is already in use,
 * the address lies outside the program, or an option is out of range.
 */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions = {}): Promise<ShellWindow> {
  await invoke<null>('plugin:webview|create_webview_window', { ...options, label });
  return new ShellWindow(label);
}
