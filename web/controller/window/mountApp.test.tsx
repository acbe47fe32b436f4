// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const faults = vi.hoisted(() => ({ failing: '' }));

/** A window that draws its text, or fails while drawing when the test says so. */
function drawn(name: string) {
  return () => {
    if (faults.failing === name) throw new TypeError("null is not an object (evaluating 'set.id')");
    return <p>{name}</p>;
  };
}

vi.mock('../../mapper/ScreenMapper', () => ({ ScreenMapper: drawn('screen mapper') }));
vi.mock('../components/ControllerWindow', () => ({ ControllerWindow: drawn('controller window') }));

const { mountApp } = await import('./mountApp');

afterEach(() => {
  document.body.innerHTML = '';
  faults.failing = '';
  vi.restoreAllMocks();
});

async function mounted(search: string): Promise<HTMLElement> {
  const root = document.createElement('div');
  root.id = 'root';
  document.body.append(root);
  await act(async () => mountApp(root, search));
  return root;
}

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

  it.each([
    ['?mapper=1', 'screen mapper'],
    ['', 'controller window'],
  ])('shows a short text and a reload when the window for %j fails while drawing', async (search, window) => {
    faults.failing = window;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const reload = vi.fn();
    vi.stubGlobal('location', { ...globalThis.location, reload, search });
    const root = await mounted(search);
    const alert = root.querySelector('[role="alert"]');
    expect(alert?.textContent).toContain('Wrenlow couldn’t show this window.');
    expect(root.textContent).not.toContain(window);
    await act(async () => (root.querySelector('button') as HTMLButtonElement).click());
    expect(reload).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });
});
