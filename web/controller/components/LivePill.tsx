/** The camera card's live pill: control on, calibrating, or off. */
import { useShown } from './ControllerProvider';

export function LivePill() {
  const controlActive = useShown((s) => s.controlActive);
  const calibrating = useShown((s) => s.calibrating);
  if (controlActive) return <span className="live-pill on">● Wrenlow ON</span>;
  if (calibrating) return <span className="live-pill calibrating">◎ CALIBRATING</span>;
  return <span className="live-pill">○ Wrenlow OFF</span>;
}
