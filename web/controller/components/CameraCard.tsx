/** The camera card: preview, live and status pills, empty state; holds the start overlay and the dock. */
import { useCallback } from 'react';

import { calibrationComplete } from '../context/derived';
import { CalibrationDock } from './CalibrationDock';
import { useController, useShown } from './ControllerProvider';
import { LivePill } from './LivePill';
import { StartOverlay } from './StartOverlay';

function PreviewVideo() {
  const { controller } = useController();
  const attach = useCallback(
    (video: HTMLVideoElement | null) => {
      controller.previewVideo = video;
    },
    [controller],
  );
  return <video ref={attach} className="camera" muted playsInline />;
}

function StatusPills() {
  const facePresent = useShown((s) => s.facePresent);
  const handPresent = useShown((s) => s.handPresent);
  const engineFps = useShown((s) => s.engineFps);
  const faceDelegate = useShown((s) => s.faceDelegate);
  return (
    <>
      <span className="fps">Camera ✓</span>
      <span className="fps">Face {facePresent ? '✓' : '—'}</span>
      <span className="fps">Hand {handPresent ? '✓' : '—'}</span>
      <span className="fps">{Math.round(engineFps)} fps</span>
      <span className="fps">{faceDelegate}</span>
    </>
  );
}

function EmptyState() {
  const complete = useShown(calibrationComplete);
  return (
    <div className="camera-empty">
      <img src="/brand/wrenlows-icon.png" alt="" width={62} />
      <h2>{complete ? 'Calibrated and ready.' : 'Calibration required.'}</h2>
      <p>{complete ? "Press Start Wrenlow when you're ready." : 'Choose your camera and calibrate it once.'}</p>
    </div>
  );
}

export function CameraCard() {
  const cameraOn = useShown((s) => s.cameraOn);
  return (
    <article className="camera-card">
      <PreviewVideo />
      <div className="camera-overlay">
        <LivePill />
        {cameraOn && <StatusPills />}
      </div>
      {!cameraOn && <EmptyState />}
      <StartOverlay />
      <CalibrationDock />
    </article>
  );
}
