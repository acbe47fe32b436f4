/** The update button of the settings row and the update line below it. */
export function UpdateLink() {
  return null;
}
