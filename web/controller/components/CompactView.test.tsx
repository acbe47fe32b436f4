// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { compactLine } from '../handlers/compact';
import { setControlActive } from '../context/controller';
import { createFakeContext } from '../testing/fakeContext';
import { ControllerProvider } from './ControllerProvider';
import { CompactView } from './CompactView';

afterEach(cleanup);

function renderCompact() {
  const ctx = createFakeContext();
  render(
    <ControllerProvider context={ctx}>
      <CompactView />
    </ControllerProvider>,
  );
  return ctx;
}

describe('compactLine', () => {
  it.each([
    [{ gestureLine: 'Smile', actionLine: 'Executed Control + C', statusText: 's' }, 'Smile · Executed Control + C'],
    [{ gestureLine: null, actionLine: 'Executed', statusText: 's' }, 'Gesture · Executed'],
    [{ gestureLine: 'Smile', actionLine: null, statusText: 's' }, 'Smile'],
    [{ gestureLine: null, actionLine: null, statusText: 'Camera off' }, 'Camera off'],
  ])('%j -> %s', (state, line) => {
    expect(compactLine(state)).toBe(line);
  });
});

describe('CompactView', () => {
  it('shows the state of control and switches with it', () => {
    const ctx = renderCompact();
    expect(screen.getByText('Wrenlow OFF')).toBeTruthy();
    expect(screen.getByText('Camera off')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Start' })).toBeTruthy();
    expect(document.querySelector('.status-dot')?.className).toBe('status-dot');

    act(() => {
      setControlActive(ctx, true);
      ctx.store.patch({ gestureLine: 'Head Left', actionLine: 'Click mapped box' });
    });
    expect(screen.getByText('Wrenlow ON')).toBeTruthy();
    // The strip cuts the line to its width; its tooltip keeps the whole text.
    expect(screen.getByText('Head Left · Click mapped box').getAttribute('title')).toBe('Head Left · Click mapped box');
    expect(document.querySelector('.status-dot')?.className).toBe('status-dot live');
  });

  it('pauses with "Pause" and leaves compact mode with "Open"', async () => {
    const ctx = renderCompact();
    act(() => setControlActive(ctx, true));
    ctx.controller.compact = true;
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(ctx.store.get().statusText).toBe('Wrenlow paused — camera off');
    expect(ctx.log.filter((c) => c.name === 'bridge.setCompactMode').map((c) => c.args)).toEqual([[false]]);
  });
});
