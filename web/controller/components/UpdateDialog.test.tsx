// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import type { DownloadEvent } from '../context/nativeTypes';
import { createFakeContext, type FakeContext } from '../testing/fakeContext';
import { ControllerProvider } from './ControllerProvider';
import { ControllerWindow } from './ControllerWindow';
import { UpdateDialog } from './UpdateDialog';
import { UpdateInlineMessage, UpdateLink } from './UpdateLink';

configure({ asyncUtilTimeout: 30_000 });
afterEach(cleanup);

const V = { version: '1.0.10', currentVersion: '1.0.9' };

function renderUpdatePieces(ctx: FakeContext) {
  return render(
    <ControllerProvider context={ctx}>
      <UpdateLink />
      <UpdateInlineMessage />
      <UpdateDialog />
    </ControllerProvider>,
  );
}

/** A download the test drives: the messages it sends and when the command answers. */
function heldDownload(ctx: FakeContext) {
  let send!: (event: DownloadEvent) => void;
  let answer!: () => void;
  let fail!: (reason: unknown) => void;
  ctx.fakes.bridge.installUpdate = (onEvent) =>
    new Promise<void>((resolve, reject) => {
      send = onEvent;
      answer = resolve;
      fail = reject;
    });
  return {
    send: (event: DownloadEvent) => act(() => send(event)),
    answer: () => act(async () => answer()),
    fail: (reason: unknown) => act(async () => fail(reason)),
  };
}

describe('the update dialog', () => {
  it('is a labelled modal dialog on a presentation backdrop, with the exact texts', () => {
    const ctx = createFakeContext();
    ctx.store.patch({ availableUpdate: V });
    const { container } = renderUpdatePieces(ctx);
    const dialog = screen.getByRole('dialog', { name: 'Version 1.0.10 is ready.' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-labelledby')).toBe('wrenlows-update-title');
    expect(dialog.className).toBe('update-modal');
    expect(dialog.parentElement?.className).toBe('update-modal-backdrop');
    expect(dialog.parentElement?.getAttribute('role')).toBe('presentation');
    expect(within(dialog).getByRole('heading', { level: 2 }).id).toBe('wrenlows-update-title');
    expect(within(dialog).getByText('WRENLOWS UPDATE').className).toBe('eyebrow');
    expect(
      within(dialog).getByText(
        'You’re using 1.0.9. Install the latest signed Wrenlow update now or come back to it later.',
      ),
    ).toBeTruthy();
    expect(
      within(dialog).getByText('Updates are cryptographically signed and verified before installation.'),
    ).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Install update' }).className).toBe('primary');
    expect(within(dialog).getByRole('button', { name: 'Later' }).className).toBe('secondary');
    expect(container.querySelector('.update-progress')).toBeNull();
  });

  it('shows the progress while installing: a number when the size is known, a 35 % bar when not', async () => {
    const ctx = createFakeContext();
    ctx.store.patch({ availableUpdate: V });
    const download = heldDownload(ctx);
    const { container } = renderUpdatePieces(ctx);
    fireEvent.click(screen.getByRole('button', { name: 'Install update' }));

    const progress = container.querySelector('.update-progress') as HTMLElement;
    expect(progress.getAttribute('role')).toBe('status');
    expect(progress.getAttribute('aria-live')).toBe('polite');
    const bar = () => (container.querySelector('.update-progress-bar') as HTMLElement).style.width;
    expect(progress.textContent).toBe('Downloading update… 0%');
    expect(bar()).toBe('0%');
    expect(screen.getByRole('button', { name: 'Installing…' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('button', { name: 'Later' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('button', { name: 'Update v1.0.10 available' })).toBeTruthy();

    download.send({ event: 'Started', data: { contentLength: null } });
    expect(progress.textContent).toBe('Downloading update…');
    expect(bar()).toBe('35%');
    download.send({ event: 'Started', data: { contentLength: 1000 } });
    download.send({ event: 'Progress', data: { chunkLength: 400 } });
    expect(progress.textContent).toBe('Downloading update… 40%');
    expect(bar()).toBe('40%');
    download.send({ event: 'Finished' });
    expect(bar()).toBe('100%');
    await download.answer();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(container.querySelector('.update-inline-message')?.textContent).toBe(
      'Update installed. Restart Wrenlow to use the new version.',
    );
  });

  it('keeps a failed install readable in the dialog after the re-check, until the user acts', async () => {
    const ctx = createFakeContext();
    ctx.store.patch({ availableUpdate: V });
    let recheck!: (found: typeof V) => void;
    ctx.fakes.bridge.checkForUpdate = () => new Promise((resolve) => (recheck = resolve));
    const download = heldDownload(ctx);
    const { container } = renderUpdatePieces(ctx);
    fireEvent.click(screen.getByRole('button', { name: 'Install update' }));
    download.send({ event: 'Started', data: { contentLength: 10 } });
    download.send({ event: 'Finished' });
    await download.fail('Update installation failed: the signature does not match');

    // While the re-check runs: the failure line, no bar, both buttons still disabled.
    expect(container.querySelector('.update-progress')).toBeNull();
    expect(container.querySelector('.update-modal-error')?.textContent).toBe('Wrenlow could not install the update.');
    expect(screen.getByRole('button', { name: 'Installing…' }).hasAttribute('disabled')).toBe(true);
    await act(async () => recheck(V));

    const dialog = screen.getByRole('dialog');
    expect(container.querySelector('.update-progress')).toBeNull();
    expect(within(dialog).getByText('Wrenlow could not install the update.').className).toBe('update-modal-error');
    expect(within(dialog).getByRole('button', { name: 'Install update' }).hasAttribute('disabled')).toBe(false);

    // "Later" puts the dialog away; the line stays under the settings row.
    fireEvent.click(within(dialog).getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(container.querySelector('.update-inline-message')?.textContent).toBe(
      'Wrenlow could not install the update.',
    );
  });
});

describe('the settings row’s update button and line', () => {
  it('checks on request, showing the line as a status, and offers a found version as a link', async () => {
    const ctx = createFakeContext();
    let answer!: (found: typeof V | null) => void;
    ctx.fakes.bridge.checkForUpdate = () => new Promise((resolve) => (answer = resolve));
    const { container } = renderUpdatePieces(ctx);
    const check = screen.getByRole('button', { name: 'Check for updates' });
    expect(check.className).toBe('text-button');
    fireEvent.click(check);
    const line = container.querySelector('.update-inline-message') as HTMLElement;
    expect(line.getAttribute('role')).toBe('status');
    expect(line.textContent).toBe('Checking for updates…');
    await act(async () => answer(V));
    expect(container.querySelector('.update-inline-message')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Version 1.0.10 is ready.' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    const link = screen.getByRole('button', { name: 'Update v1.0.10 available' });
    expect(link.className).toBe('text-button update-link');
    fireEvent.click(link);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(ctx.controller.dismissedUpdateVersion).toBe('1.0.10');
  });

  it('disables "Check for updates" while an install runs', () => {
    const ctx = createFakeContext();
    ctx.store.patch({ installingUpdate: true });
    renderUpdatePieces(ctx);
    expect(screen.getByRole('button', { name: 'Check for updates' }).hasAttribute('disabled')).toBe(true);
  });
});

describe('the dialog in the window', () => {
  it('shows while not connected, and never in the compact view', async () => {
    const ctx = createFakeContext();
    ctx.store.patch({ availableUpdate: V });
    render(<ControllerWindow context={ctx} />);
    await screen.findByRole('button', { name: 'Connect Wrenlow' });
    expect(screen.getByRole('dialog', { name: 'Version 1.0.10 is ready.' })).toBeTruthy();
    act(() => ctx.store.patch({ compact: true }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
