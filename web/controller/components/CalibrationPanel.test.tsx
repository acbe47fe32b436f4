// @vitest-environment jsdom
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';

import { completeRecord } from '../../calibration/testing/fixtures';
import type { CameraListEntry } from '../../tracking/camera';
import { accountCalibration, bootstrapData } from '../testing/bootstrap';
import { createFakeContext, type FakeContext } from '../testing/fakeContext';
import { ControllerWindow } from './ControllerWindow';

// Waits end when the state is reached; the limit only guards against a hang on a loaded machine.
configure({ asyncUtilTimeout: 30_000 });
afterEach(cleanup);

// Until a camera has been opened in the page, the platform lists it without id or label.
const UNOPENED: CameraListEntry = { deviceId: '', label: 'Camera 1', keyLabel: 'Camera' };
const CLIP_ENTRY: CameraListEntry = { deviceId: 'clip', label: 'Clip Camera', keyLabel: 'Clip Camera' };

/** A returning user on a new computer: the token, the account's calibration from the old one, no local record. */
function newComputer(): FakeContext {
  const ctx = createFakeContext();
  const fromOldComputer = accountCalibration('old-pc', {
    name: 'Clip Camera calibration',
    cameraKey: 'cam_of_the_old_computer',
    cameraLabel: 'Clip Camera',
    deviceId: 'device-old',
    deviceName: 'Old PC',
    calibration: {
      ...completeRecord(4),
      camera: { key: 'cam_of_the_old_computer', label: 'Clip Camera', facingMode: 'unknown' },
    },
  });
  ctx.fakes.service.fetchBootstrap = async () => bootstrapData({ calibrations: [fromOldComputer] });
  let opened = false;
  ctx.fakes.camera.listCameras = async () => (opened ? [CLIP_ENTRY] : [UNOPENED]);
  ctx.fakes.camera.openCamera = async () => {
    opened = true;
    return { getTracks: () => [], getVideoTracks: () => [] } as unknown as MediaStream;
  };
  ctx.fakes.camera.identifyCamera = async () => ({
    key: 'key:clip|Clip Camera',
    label: 'Clip Camera',
    facingMode: 'unknown',
    deviceId: 'clip',
  });
  return ctx;
}

const savedButtons = () =>
  ['Use saved', 'Rename', 'Delete'].map((name) => screen.getByRole('button', { name }) as HTMLButtonElement);

describe('calibration panel on a new computer', () => {
  it('chooses the listed camera before it was opened, uses the saved calibration and offers Start', async () => {
    const ctx = newComputer();
    render(<ControllerWindow context={ctx} />);
    const user = userEvent.setup();
    const cameraSelect = (await screen.findByRole('combobox', { name: 'Camera' })) as HTMLSelectElement;
    await waitFor(() =>
      expect(
        within(cameraSelect)
          .getAllByRole('option')
          .map((o) => o.textContent),
      ).toEqual(['Default camera', 'Camera 1']),
    );
    const values = within(cameraSelect)
      .getAllByRole('option')
      .map((o) => (o as HTMLOptionElement).value);
    expect(new Set(values).size).toBe(2);

    await user.selectOptions(cameraSelect, 'Camera 1');
    await waitFor(() => expect(cameraSelect.value).toBe('clip'));
    expect(
      within(cameraSelect)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Default camera', 'Clip Camera']);
    await screen.findByText(/A previous calibration for Clip Camera is available on your account/);

    await user.click(screen.getByRole('button', { name: 'Use saved' }));
    await screen.findByText('Ready');
    expect(ctx.store.get().currentCalibration.camera?.key).toBe('key:clip|Clip Camera');
    const start = screen.getByRole('button', { name: 'Start Wrenlow' }) as HTMLButtonElement;
    await waitFor(() => expect(start.disabled).toBe(false));
  });

  it('keeps Use saved, Rename and Delete usable for the calibration the list shows when none is chosen', async () => {
    const ctx = newComputer();
    render(<ControllerWindow context={ctx} />);
    const savedSelect = (await screen.findByRole('combobox', { name: 'Saved calibration' })) as HTMLSelectElement;
    ctx.store.patch({ selectedAccountCalibrationId: '' });
    await waitFor(() => expect(savedSelect.value).toBe('old-pc'));
    for (const button of savedButtons()) expect(button.disabled).toBe(false);
    ctx.store.patch({ cameraOn: true });
    await waitFor(() => expect(savedButtons().every((button) => button.disabled)).toBe(true));
  });
});
