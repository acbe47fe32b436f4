/** The centre target over the window while calibrating: where to look; hidden from assistive technology. */
export function CalibrationCentreTarget() {
  return (
    <div className="calibration-centre-target" aria-hidden="true">
      <span />
    </div>
  );
}
