/** The name of a gesture as the window shows it. */

const SPECIAL_TITLES: Readonly<Record<string, string>> = {
  left_wink: 'Close Left Eye',
  right_wink: 'Close Right Eye',
};

export function gestureTitle(gestureKey: string): string {
  if (Object.prototype.hasOwnProperty.call(SPECIAL_TITLES, gestureKey)) return SPECIAL_TITLES[gestureKey];
  return gestureKey
    .split('_')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}
