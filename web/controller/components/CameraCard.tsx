/** The camera card: preview, live and status pills, empty state; holds the start overlay and the dock. */
export function CameraCard() {
  return null;
}
