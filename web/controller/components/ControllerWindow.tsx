/**
 * The controller window: the hidden tracking video, then either the compact view or the full view
 * (top bar, connect panel or main content, update dialog, error banner, development-server label).
 * The panels draw the store and call handlers; the window only composes them and runs the opening.
 */
import { useCallback, useEffect, useState } from 'react';

import { createBrowserContext } from '../window/browserContext';
import { attachPreview } from '../handlers/compact';
import type { ControllerContext } from '../context/context';
import { showsMainContent } from '../context/derived';
import { openControllerWindow } from '../window/opening';
import { ActiveAppPanel } from './ActiveAppPanel';
import { BuildOrigin } from './BuildOrigin';
import { CalibrationCentreTarget } from './CalibrationCentreTarget';
import { CalibrationPanel } from './CalibrationPanel';
import { CameraCard } from './CameraCard';
import { CompactView } from './CompactView';
import { ConnectPanel } from './ConnectPanel';
import { ControlCard } from './ControlCard';
import { ControllerProvider, useController, useShown } from './ControllerProvider';
import { CredentialStorePanel } from './CredentialStorePanel';
import { ErrorBanner } from './ErrorBanner';
import { Footer } from './Footer';
import { PermissionPanel } from './PermissionPanel';
import { SettingsRow } from './SettingsRow';
import { SetupStrip } from './SetupStrip';
import { TopBar } from './TopBar';
import { UpdateDialog } from './UpdateDialog';
import { UpdateInlineMessage } from './UpdateLink';

/** Stays rendered in both views, tiny and nearly transparent, so the web view keeps decoding it. */
function TrackingVideo() {
  const { controller } = useController();
  const attach = useCallback(
    (video: HTMLVideoElement | null) => {
      controller.trackingVideo = video;
    },
    [controller],
  );
  return <video ref={attach} className="hidden-video" muted playsInline aria-hidden="true" />;
}

function MainContent() {
  const calibrating = useShown((s) => s.calibrating);
  return (
    <>
      {calibrating && <CalibrationCentreTarget />}
      <section className={calibrating ? 'hero-grid calibration-mode' : 'hero-grid'}>
        <CameraCard />
        <ControlCard />
      </section>
      <SetupStrip />
      <section className="info-grid">
        <ActiveAppPanel />
        <CalibrationPanel />
      </section>
      <PermissionPanel />
      <SettingsRow />
      <UpdateInlineMessage />
      <Footer />
    </>
  );
}

function FullView() {
  const connected = useShown((s) => s.connected);
  const mainContent = useShown(showsMainContent);
  return (
    <>
      <main className="app-shell">
        <TopBar />
        {connected === false && <ConnectPanel />}
        <CredentialStorePanel />
        {mainContent && <MainContent />}
        <UpdateDialog />
        <ErrorBanner />
      </main>
      <BuildOrigin />
    </>
  );
}

function Views() {
  const ctx = useController();
  const compact = useShown((s) => s.compact);
  const cameraOn = useShown((s) => s.cameraOn);
  // After the redraw, so that the full view's preview element is in place.
  useEffect(() => attachPreview(ctx), [ctx, compact, cameraOn]);
  return (
    <>
      <TrackingVideo />
      {compact ? <CompactView /> : <FullView />}
    </>
  );
}

export function ControllerWindow({ context }: { context?: ControllerContext }) {
  const [ctx] = useState(() => context ?? createBrowserContext());
  useEffect(() => openControllerWindow(ctx), [ctx]);
  return (
    <ControllerProvider context={ctx}>
      <Views />
    </ControllerProvider>
  );
}
