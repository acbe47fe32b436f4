/** The screen mapper window: draws and saves screen regions of the focused application. */
export function ScreenMapper() {
  return null;
}
