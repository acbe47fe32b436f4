// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../mapper/ScreenMapper', () => ({ ScreenMapper: () => <p>screen mapper</p> }));
vi.mock('./components/ControllerWindow', () => ({ ControllerWindow: () => <p>controller window</p> }));

const { mountApp } = await import('./mountApp');

afterEach(() => {
  document.body.innerHTML = '';
});

describe('mountApp', () => {
  it.each([
    ['?mapper=1', 'screen mapper'],
    ['?appName=Probe&mapper=1', 'screen mapper'],
    ['?mapper=true', 'controller window'],
    ['?mapper=01', 'controller window'],
    ['?mapper=1%20', 'controller window'],
    ['', 'controller window'],
  ])('renders for %j the %s', async (search, shown) => {
    const root = document.createElement('div');
    root.id = 'root';
    document.body.append(root);
    await act(async () => mountApp(root, search));
    expect(root.textContent).toBe(shown);
  });
});
