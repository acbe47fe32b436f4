// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import type { ControllerState } from '../context/state';
import { createFakeContext } from '../testing/fakeContext';
import { CalibrationDock } from './CalibrationDock';
import { ControllerProvider } from './ControllerProvider';
import { LivePill } from './LivePill';

afterEach(cleanup);

function renderDock() {
  const ctx = createFakeContext();
  render(
    <ControllerProvider context={ctx}>
      <LivePill />
      <CalibrationDock />
    </ControllerProvider>,
  );
  const show = (fields: Partial<ControllerState>) => act(() => ctx.store.patch(fields));
  return { ctx, show };
}

const text = (selector: string) => document.querySelector(selector)?.textContent;

describe('CalibrationDock', () => {
  it('shows nothing outside a run and while the start overlay is up', () => {
    const { show } = renderDock();
    expect(document.querySelector('.desktop-calibration-dock')).toBeNull();
    expect(text('.live-pill')).toBe('○ Wrenlow OFF');
    show({ calibrating: true, startupProgress: { mode: 'CALIBRATION', progress: 100, label: 'Calibration ready' } });
    expect(document.querySelector('.desktop-calibration-dock')).toBeNull();
    expect(document.querySelector('.live-pill.calibrating')?.textContent).toBe('◎ CALIBRATING');
  });

  it('reads SETUP / Look straight in the neutral phase, with Cancel only and the neutral progress', () => {
    const { show } = renderDock();
    show({
      calibrating: true,
      calibrationStep: 0,
      neutralPhase: true,
      neutralSamplesShown: 15,
      calibrationMessage: 'Look naturally at the centre.',
    });
    expect(text('.calibration-dock-head small')).toBe('SETUP');
    expect(text('.calibration-dock-head strong')).toBe('Look straight');
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Cancel' }).className).toBe('text-button calibration-cancel');
    expect(text('.desktop-calibration-dock p')).toBe('Look naturally at the centre.');
    expect(text('.calibration-meter:not(.overall) b')).toBe('50%');
    expect((document.querySelector('.calibration-meter:not(.overall) i') as HTMLElement).style.width).toBe('50%');
    expect(text('.calibration-meter.overall b')).toBe('0%');
  });

  it('names the step and offers Skip while sampling', () => {
    const { show } = renderDock();
    show({ calibrating: true, calibrationStep: 0, neutralPhase: false, stepCount: 5 });
    expect(text('.calibration-dock-head small')).toBe('1 OF 32');
    expect(text('.calibration-dock-head strong')).toBe('Eyes left');
    expect(screen.getByRole('button', { name: 'Skip' }).className).toBe('secondary calibration-skip');
    expect([text('.calibration-meter:not(.overall) b'), text('.calibration-meter.overall b')]).toEqual(['50%', '2%']);
    show({ returningToCentre: true, stepCount: 3 });
    expect(text('.calibration-dock-head small')).toBe('CENTRE');
    expect(text('.calibration-dock-head strong')).toBe('Return to centre');
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();
  });

  it('cancels through the wizard', async () => {
    const { ctx, show } = renderDock();
    show({ calibrating: true, calibrationStep: 0, neutralPhase: true });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    // The stop ends the wizard, so the dock goes; the panel's hint says what is left to do.
    await waitFor(() =>
      expect(ctx.store.get().calibrationMessage).toBe('Calibration required before Wrenlow can start.'),
    );
    expect(document.querySelector('.desktop-calibration-dock')).toBeNull();
  });
});
