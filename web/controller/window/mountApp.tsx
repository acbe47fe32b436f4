/** Page entry: the screen mapper window asks for it with `?mapper=1`; every other page is the controller. */
import { createRoot } from 'react-dom/client';

import { isMapperPage } from '../../mapper/mapperQuery';
import { ScreenMapper } from '../../mapper/ScreenMapper';
import { ControllerWindow } from '../components/ControllerWindow';
import { RenderFault } from '../components/RenderFault';

/**
 * Reads the page address once; the component chosen here stays for the life of the page. A fault
 * while drawing either window shows a short text with a reload instead of an empty page.
 */
export function mountApp(root: HTMLElement, search: string = globalThis.location?.search ?? ''): void {
  createRoot(root).render(<RenderFault>{isMapperPage(search) ? <ScreenMapper /> : <ControllerWindow />}</RenderFault>);
}
