/** The ACTIVE APP panel: the foreground application and the screen mapper help. */
export function ActiveAppPanel() {
  return null;
}
