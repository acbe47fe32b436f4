/** The centre target shown over the window while calibrating. */
export function CalibrationCentreTarget() {
  return null;
}
