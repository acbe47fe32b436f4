/** The four setup steps: account, Control Set, calibration and the tracking self-check. */
import { calibrationComplete, controlSetList, displayedControlSet } from '../context/derived';
import { runTrackingSelfCheck } from '../handlers/selfCheck';
import { useController, useShown } from './ControllerProvider';

interface StepProps {
  number: number;
  title: string;
  detail: string;
  status?: 'ready' | 'error' | undefined;
  children?: React.ReactNode;
}

function Step({ number, title, detail, status, children }: StepProps) {
  return (
    <div className={status ? `setup-step ${status}` : 'setup-step'}>
      <span className="setup-badge">{number}</span>
      <div>
        <strong>{title}</strong>
        <span>{detail}</span>
      </div>
      {children}
    </div>
  );
}

const TRACKING_DETAIL = { CHECKING: 'Checking…', READY: 'Ready ✓', ERROR: 'Needs attention' } as const;

export function SetupStrip() {
  const ctx = useController();
  const bootstrap = useShown((s) => s.bootstrap);
  const selectedControlSetId = useShown((s) => s.selectedControlSetId);
  const currentCalibration = useShown((s) => s.currentCalibration);
  const trackingCheck = useShown((s) => s.trackingCheck);
  const account = bootstrap?.account ?? {};
  const set = displayedControlSet({ bootstrap, selectedControlSetId });
  const complete = calibrationComplete({ currentCalibration });
  return (
    <section className="desktop-setup-strip" aria-label="Wrenlow setup status">
      <Step number={1} title="Account" detail={`${account.email || account.name || 'Connected'} ✓`} status="ready" />
      <Step
        number={2}
        title="Control Set"
        detail={set?.name ?? 'None'}
        status={controlSetList(bootstrap).length > 0 ? 'ready' : undefined}
      />
      <Step
        number={3}
        title="Calibration"
        detail={complete ? `${currentCalibration.quality} ✓` : 'Required'}
        status={complete ? 'ready' : undefined}
      />
      <Step
        number={4}
        title="Tracking"
        detail={TRACKING_DETAIL[trackingCheck]}
        status={trackingCheck === 'READY' ? 'ready' : trackingCheck === 'ERROR' ? 'error' : undefined}
      >
        {trackingCheck === 'ERROR' && (
          <button type="button" className="text-button" onClick={() => void runTrackingSelfCheck(ctx)}>
            Retry
          </button>
        )}
      </Step>
    </section>
  );
}
