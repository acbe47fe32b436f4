/**
 * Scrolls the page, only when needed, so that an element that just appeared is seen whole: a
 * start pressed far down the page (the calibration panel's button) changes the camera card above
 * the view, where the user would not see the wizard's box with Skip and Cancel.
 */
export function bringIntoView(element: HTMLElement | null): void {
  if (!element) return;
  const box = element.getBoundingClientRect();
  if (box.top >= 0 && box.bottom <= window.innerHeight) return;
  // Its lower end at the window's, so the card above it shows too; its top first when it is taller.
  element.scrollIntoView({ block: box.height > window.innerHeight ? 'start' : 'end' });
}
