/** Page entry: the screen mapper window asks for it with `?mapper=1`; every other page is the controller. */
import { createRoot } from 'react-dom/client';

import { isMapperPage } from '../mapper/mapperQuery';
import { ScreenMapper } from '../mapper/ScreenMapper';
import { ControllerWindow } from './components/ControllerWindow';

/** Reads the page address once; the component chosen here stays for the life of the page. */
export function mountApp(root: HTMLElement, search: string = globalThis.location?.search ?? ''): void {
  createRoot(root).render(isMapperPage(search) ? <ScreenMapper /> : <ControllerWindow />);
}
