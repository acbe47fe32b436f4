// @vitest-environment jsdom
import { cleanup, configure, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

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
});
