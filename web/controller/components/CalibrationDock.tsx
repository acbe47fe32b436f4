/** The calibration dock and its meters. */
export function CalibrationDock() {
  return null;
}
