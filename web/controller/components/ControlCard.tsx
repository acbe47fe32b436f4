/** The control card: heading, status and action lines, start and calibrate buttons, Control-Set select, shortcut hint. */
import { CalibrateButton } from './CalibrateButton';
import { ControlSetPanel } from './ControlSetPanel';

export function ControlCard() {
  return (
    <article className="control-card">
      <CalibrateButton />
      <ControlSetPanel />
    </article>
  );
}
