// @vitest-environment jsdom
import { cleanup, configure, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import type { ControlSet } from '../../controls/controlSet';
import { bootstrapData } from '../testing/bootstrap';
import { createFakeContext } from '../testing/fakeContext';
import { ControllerWindow } from './ControllerWindow';

// Waits end when the state is reached; the limit only guards against a hang on a loaded machine.
configure({ asyncUtilTimeout: 30_000 });
afterEach(cleanup);

describe('ControllerWindow', () => {
  it('shows the connect panel and no banner when no token is stored', async () => {
    const ctx = createFakeContext();
    render(<ControllerWindow context={ctx} />);
    expect(await screen.findByRole('button', { name: 'Connect Wrenlow' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Not connected').className).toBe('connection');
  });

  it('shows its content and the valid Control Sets when the account lists null among them', async () => {
    const ctx = createFakeContext();
    const data = bootstrapData();
    const sets = [null, ...(data.profiles ?? []), 'text'] as unknown as ControlSet[];
    ctx.fakes.service.fetchBootstrap = async () => ({ ...data, profiles: sets });
    render(<ControllerWindow context={ctx} />);
    const select = (await screen.findByRole('combobox', { name: /Control Set/ })) as HTMLSelectElement;
    expect([...select.options].map((option) => option.textContent)).toEqual(['Flashcards', 'Reading']);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
