/**
 * A small external store for the shown state. Reads are synchronous and always current, so
 * handlers read `get()` instead of waiting for a redraw; React components subscribe through
 * `useControllerState`.
 */
import { useCallback, useSyncExternalStore } from 'react';

import type { ControllerState } from './state';

export type Listener = () => void;

export interface Store<S> {
  get(): S;
  /** Merges the given fields; listeners run only when something changed. */
  patch(fields: Partial<S>): void;
  /** Replaces the fields computed from the current state. */
  update(change: (state: S) => Partial<S>): void;
  subscribe(listener: Listener): () => void;
}

export type ControllerStore = Store<ControllerState>;

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<Listener>();
  const store: Store<S> = {
    get: () => state,
    patch(fields) {
      let changed = false;
      for (const key of Object.keys(fields) as (keyof S)[]) {
        if (!Object.is(state[key], fields[key])) changed = true;
      }
      if (!changed) return;
      state = { ...state, ...fields };
      for (const listener of [...listeners]) listener();
    },
    update(change) {
      store.patch(change(state));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return store;
}

/**
 * Calls `onChange` with the new and the previous value each time the selected value changes
 * (compared with Object.is). Returns the function that stops watching.
 */
export function watch<S, V>(
  store: Store<S>,
  select: (state: S) => V,
  onChange: (value: V, previous: V) => void,
): () => void {
  let current = select(store.get());
  return store.subscribe(() => {
    const next = select(store.get());
    if (Object.is(next, current)) return;
    const previous = current;
    current = next;
    onChange(next, previous);
  });
}

const whole = <S>(state: S): S => state;

/** The selected part of the store's state; the component redraws when it changes. */
export function useControllerState<S, V = S>(store: Store<S>, select: (state: S) => V = whole as (state: S) => V): V {
  const read = useCallback(() => select(store.get()), [store, select]);
  return useSyncExternalStore(store.subscribe, read, read);
}
