import { describe, expect, it } from 'vitest';

import { createStore, watch } from './store';

describe('store', () => {
  it('notifies only on real changes and watches one value with its previous one', () => {
    const store = createStore({ connected: null as boolean | null, statusText: 'Camera off' });
    let notified = 0;
    store.subscribe(() => (notified += 1));
    const seen: Array<[boolean | null, boolean | null]> = [];
    const stop = watch(
      store,
      (s) => s.connected,
      (value, previous) => seen.push([value, previous]),
    );

    store.patch({ statusText: 'Camera off' });
    expect(notified).toBe(0);
    store.patch({ connected: false });
    store.patch({ statusText: 'Tracking ready' });
    store.update((s) => ({ connected: !s.connected }));
    stop();
    store.patch({ connected: false });
    expect(seen).toEqual([
      [false, null],
      [true, false],
    ]);
    expect(notified).toBe(4);
    expect(store.get()).toEqual({ connected: false, statusText: 'Tracking ready' });
  });
});
