/** Page entry: the screen mapper window asks for it with `?mapper=1`; every other page is the controller. */
import { createRoot } from 'react-dom/client';

import { ScreenMapper } from '../mapper/ScreenMapper';
import { ControllerWindow } from './components/ControllerWindow';

/** Exactly "1"; "true", "01" or no parameter mean the controller. */
export function isMapperPage(search: string): boolean {
  return new URLSearchParams(search).get('mapper') === '1';
}

/** Reads the page address once; the component chosen here stays for the life of the page. */
export function mountApp(root: HTMLElement, search: string = globalThis.location?.search ?? ''): void {
  createRoot(root).render(isMapperPage(search) ? <ScreenMapper /> : <ControllerWindow />);
}
