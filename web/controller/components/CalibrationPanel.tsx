/** The calibration panel: camera choice, saved calibrations, checklist and sliders. */
export function CalibrationPanel() {
  return null;
}
