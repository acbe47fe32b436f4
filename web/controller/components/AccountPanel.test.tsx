// @vitest-environment jsdom
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';

import { SELECTED_CONTROL_SET_KEY } from '../../service/settingsStore';
import type { BootstrapData } from '../../service/serviceTypes';
import { bootstrapData } from '../testing/bootstrap';
import { callNames, createFakeContext, type FakeContext } from '../testing/fakeContext';
import { ControllerWindow } from './ControllerWindow';

// Waits end when the state is reached; the limit only guards against a hang on a loaded machine.
configure({ asyncUtilTimeout: 30_000 });
afterEach(cleanup);

function connectedContext(
  data: BootstrapData = bootstrapData(),
  options: Parameters<typeof createFakeContext>[0] = {},
): FakeContext {
  const ctx = createFakeContext(options);
  ctx.fakes.service.fetchBootstrap = async () => data;
  return ctx;
}

async function openWindow(ctx: FakeContext) {
  render(<ControllerWindow context={ctx} />);
  return userEvent.setup();
}

const pagesOpened = (ctx: FakeContext) =>
  ctx.log.filter((call) => call.name === 'service.openAccountPage').map((call) => call.args[0]);

describe('account panel', () => {
  it('without a token shows the connect panel, the account button and no banner', async () => {
    const ctx = createFakeContext();
    const user = await openWindow(ctx);
    const panel = (await screen.findByRole('heading', { name: 'Connect Wrenlow.' })).closest('section')!;
    expect(panel.className).toBe('connect-panel');
    expect(within(panel).getByText('Your browser will open to approve this computer.').className).toBe('muted');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Control Sets' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Account' }));
    expect(pagesOpened(ctx)).toEqual(['/account']);
  });

  it('shows nothing but the top bar and the banner while the first load failed for the network', async () => {
    const ctx = createFakeContext();
    ctx.fakes.service.fetchBootstrap = async () => Promise.reject(new Error('Failed to fetch'));
    await openWindow(ctx);
    expect((await screen.findByRole('alert')).textContent).toContain('Failed to fetch');
    expect(screen.getByText("Wrenlow couldn't complete that action.")).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Connect Wrenlow' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Contact us' })).toBeNull();
  });

  it('names this computer "Computer · Wrenlow" until the platform answers', async () => {
    const ctx = createFakeContext();
    let answerPlatform: (platform: string) => void = () => {};
    ctx.fakes.bridge.getDesktopPlatform = () => new Promise((resolve) => (answerPlatform = resolve));
    const user = await openWindow(ctx);
    await user.click(await screen.findByRole('button', { name: 'Connect Wrenlow' }));
    answerPlatform('windows');
    await waitFor(() => expect(ctx.store.get().platform).toBe('windows'));
    await user.click(screen.getByRole('button', { name: 'Connect Wrenlow' }));
    const names = ctx.log.filter((call) => call.name === 'service.pairDevice').map((call) => call.args[0]);
    expect(names).toEqual(['Computer · Wrenlow', 'Windows PC · Wrenlow']);
  });

  it('after pairing shows the connected window with the stored Control Set', async () => {
    const ctx = createFakeContext();
    ctx.storedSettings.set(SELECTED_CONTROL_SET_KEY, 'set-b');
    ctx.fakes.service.pairDevice = async () => bootstrapData();
    const user = await openWindow(ctx);
    await user.click(await screen.findByRole('button', { name: 'Connect Wrenlow' }));
    const label = await screen.findByText('Connected · ada@example.test');
    expect(label.className).toBe('connection ok');
    const strip = screen.getByRole('region', { name: 'Wrenlow setup status' });
    expect(within(strip).getByText('Reading')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Connect Wrenlow.' })).toBeNull();
  });

  it.each([
    ['still on the account', 'set-b', 'Reading', '/controls?profile=set-b'],
    ['gone from the account', 'set-gone', 'Flashcards', '/controls?profile=set-a'],
  ])('chooses a stored Control Set %s, or falls back to the default', async (_case, stored, shown, page) => {
    const ctx = connectedContext();
    ctx.storedSettings.set(SELECTED_CONTROL_SET_KEY, stored);
    const user = await openWindow(ctx);
    const strip = await screen.findByRole('region', { name: 'Wrenlow setup status' });
    expect(within(strip).getByText(shown)).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Control Sets' }));
    await user.click(screen.getByRole('button', { name: 'Manage Control Sets' }));
    expect(pagesOpened(ctx)).toEqual([page, page]);
  });

  it('Switch account while control is on stops tracking first and shows the connect panel at once', async () => {
    const ctx = connectedContext();
    const user = await openWindow(ctx);
    await screen.findByText('Connected · ada@example.test');
    ctx.controller.controlActive = true;
    ctx.store.patch({ controlActive: true, cameraOn: true });
    const stopsBefore = ctx.controller.stopCounter;
    let stoppedBeforeTokenWent = false;
    ctx.fakes.service.clearControllerToken = async () => {
      stoppedBeforeTokenWent = ctx.controller.stopCounter === stopsBefore + 1 && !ctx.store.get().cameraOn;
    };
    ctx.fakes.service.pairDevice = () => new Promise<BootstrapData>(() => {});
    await user.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Switch account' }));
    expect(await screen.findByRole('button', { name: 'Connect Wrenlow' })).toBeTruthy();
    expect(stoppedBeforeTokenWent).toBe(true);
    expect(screen.getByText('Not connected')).toBeTruthy();
    const pairing = ctx.log.find((call) => call.name === 'service.pairDevice');
    expect(pairing?.args[2]).toMatchObject({ switchAccount: true });
  });

  it('"Disconnect this device" deletes the token without any request and shows the connect panel', async () => {
    const ctx = connectedContext();
    const user = await openWindow(ctx);
    const disconnect = await screen.findByRole('button', { name: 'Disconnect this device' });
    expect(disconnect.className).toBe('text-button warn');
    const before = callNames(ctx, 'service.').length;
    await user.click(disconnect);
    expect(await screen.findByRole('button', { name: 'Connect Wrenlow' })).toBeTruthy();
    expect(callNames(ctx, 'service.').slice(before)).toEqual(['service.clearControllerToken']);
  });

  it('"Refresh settings" reloads the account data', async () => {
    const ctx = connectedContext();
    const user = await openWindow(ctx);
    await user.click(await screen.findByRole('button', { name: 'Refresh settings' }));
    await waitFor(() => expect(callNames(ctx, 'service.fetchBootstrap')).toHaveLength(2));
  });

  it('the footer opens support and terms and shows the version', async () => {
    const ctx = connectedContext();
    const user = await openWindow(ctx);
    await user.click(await screen.findByRole('button', { name: 'Contact us' }));
    await user.click(screen.getByRole('button', { name: 'Terms & Conditions' }));
    expect(pagesOpened(ctx)).toEqual(['/support', '/terms']);
    expect(screen.getByText('v1.0.9')).toBeTruthy();
  });

  it('a page that cannot be opened says why in the banner', async () => {
    const ctx = connectedContext();
    ctx.fakes.service.openAccountPage = async () => Promise.reject('Could not open the link: no browser is set up.');
    const user = await openWindow(ctx);
    await user.click(await screen.findByRole('button', { name: 'Contact us' }));
    expect((await screen.findByText('Could not open the link: no browser is set up.')).textContent).toBe(
      'Could not open the link: no browser is set up.',
    );
  });

  it.each([
    ['http://localhost:3000', 'Development server'],
    ['https://app.wrenlow.example', ''],
  ])('labels a service at %s "%s"', async (serviceBaseUrl, label) => {
    const { container } = render(<ControllerWindow context={createFakeContext({ serviceBaseUrl })} />);
    await screen.findByRole('button', { name: 'Connect Wrenlow' });
    expect(container.querySelector('.build-origin')?.textContent).toBe(label);
  });
});

describe('window state panels', () => {
  it('offers "Review terms" for the terms code, which opens the acceptance page', async () => {
    const ctx = createFakeContext();
    ctx.fakes.service.fetchBootstrap = async () => Promise.reject(new Error('TERMS_ACCEPTANCE_REQUIRED'));
    const user = await openWindow(ctx);
    const banner = await screen.findByRole('alert');
    expect(banner.className).toBe('error-banner');
    expect(
      within(banner).getByText('Updated Terms & Conditions must be accepted before Wrenlow can run.'),
    ).toBeTruthy();
    await user.click(within(banner).getByRole('button', { name: 'Review terms' }));
    expect(pagesOpened(ctx)).toEqual(['/terms/accept']);
  });

  it('shows the credential store text as the host gave it, and a panel that says what to do', async () => {
    const ctx = createFakeContext();
    const text =
      'Secure credential store unavailable: No default store has been set, so cannot search or create entries';
    ctx.fakes.service.fetchBootstrap = async () => Promise.reject(text);
    await openWindow(ctx);
    const banner = await screen.findByRole('alert');
    expect(within(banner).getByText(text)).toBeTruthy();
    expect(screen.queryByText('Could not connect to Wrenlow.')).toBeNull();
    const panel = screen.getByRole('region', { name: 'Wrenlow needs a secure credential store.' });
    expect(within(panel).getByText(/Start a Secret Service provider such as gnome-keyring/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Connect Wrenlow' })).toBeNull();
  });

  it('says what to do in the banner when the store fails a pairing', async () => {
    const ctx = createFakeContext();
    ctx.fakes.service.pairDevice = async () => Promise.reject('Secure credential store unavailable: locked');
    const user = await openWindow(ctx);
    await user.click(await screen.findByRole('button', { name: 'Connect Wrenlow' }));
    const banner = await screen.findByRole('alert');
    expect(within(banner).getByText('Secure credential store unavailable: locked')).toBeTruthy();
    expect(within(banner).getByText(/Start a Secret Service provider such as gnome-keyring/).className).toBe(
      'error-help',
    );
    expect(screen.queryByRole('region', { name: 'Wrenlow needs a secure credential store.' })).toBeNull();
  });

  it('shows the permission text of the platform and the launch checkbox only when connected', async () => {
    const ctx = connectedContext();
    ctx.fakes.bridge.getDesktopPlatform = async () => 'windows';
    await openWindow(ctx);
    expect(await screen.findByText(/Apps running as Administrator may block input/)).toBeTruthy();
    expect(screen.getByText('No screenshots stored').className).toBe('pill local');
    expect(screen.getByRole('checkbox', { name: 'Launch Wrenlow when this computer starts' })).toBeTruthy();
  });

  it('keeps the launch box ticked when the host refuses to remove the entry', async () => {
    const ctx = connectedContext();
    ctx.fakes.launchAtLogin.isEnabled = async () => true;
    ctx.fakes.launchAtLogin.disable = async () => Promise.reject('refused');
    const user = await openWindow(ctx);
    const box = await screen.findByRole('checkbox', { name: 'Launch Wrenlow when this computer starts' });
    await waitFor(() => expect((box as HTMLInputElement).checked).toBe(true));
    await user.click(box);
    await waitFor(() => expect(callNames(ctx, 'launchAtLogin.disable')).toHaveLength(1));
    expect((box as HTMLInputElement).checked).toBe(true);
  });

  it('shows the self-check in the setup strip and retries it from "Retry"', async () => {
    const ctx = connectedContext();
    ctx.fakes.initializeSession = async () => Promise.reject(new Error('Wrenlow tracking engine could not start.'));
    const user = await openWindow(ctx);
    const strip = await screen.findByRole('region', { name: 'Wrenlow setup status' });
    expect(await within(strip).findByText('Needs attention')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toContain('Wrenlow tracking engine could not start.');
    ctx.fakes.initializeSession = async () => {};
    await user.click(within(strip).getByRole('button', { name: 'Retry' }));
    expect(await within(strip).findByText('Ready ✓')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(ctx.sessions.map((session) => session.closed)).toEqual([true, true]);
  });
});
