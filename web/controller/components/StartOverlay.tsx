/** The start overlay with its progress bar. */
export function StartOverlay() {
  return null;
}
