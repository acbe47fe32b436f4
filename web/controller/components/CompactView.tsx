/** The compact view: icon, status dot, title and line, Start/Pause and Open. */
export function CompactView() {
  return null;
}
