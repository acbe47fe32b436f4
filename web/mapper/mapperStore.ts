/** The screen mapper's state: one small store that the component reads through a hook. */
import { useSyncExternalStore } from 'react';

import { initialMapperState, type MapperState } from './mapperTypes';

export interface MapperStore {
  get(): MapperState;
  /** Replaces the state by what `change` makes of it. */
  update(change: (state: MapperState) => MapperState): void;
  patch(fields: Partial<MapperState>): void;
  subscribe(listener: () => void): () => void;
}

export function createMapperStore(profileId: string): MapperStore {
  let state = initialMapperState(profileId);
  const listeners = new Set<() => void>();
  const store: MapperStore = {
    get: () => state,
    update(change) {
      const next = change(state);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    patch(fields) {
      store.update((current) => ({ ...current, ...fields }));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return store;
}

export function useMapperState(store: MapperStore): MapperState {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
