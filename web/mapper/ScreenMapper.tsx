/**
 * The screen mapper: the whole page of the transparent "mapper" window that lies over the target
 * application. The user drags boxes over the target's buttons, binds a gesture to each and saves
 * them into a Control Set. The algorithms live in drawing.ts and mapperActions.ts; this renders
 * the state and feeds them the pointer.
 */
import { useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';

import { fetchBootstrap, saveControlSet } from '../service/serviceClient';
import { randomUuid } from '../service/randomUuid';
import { emit } from '../shell/events';
import { getCurrentWindow } from '../shell/window';
import type { Region } from '../controls/controlSet';
import type { GestureKey } from '../tracking/vocabulary';
import {
  beginDrag,
  clearDrafts,
  extendDrag,
  finishDrag,
  gestureChoicesFor,
  nextGestureChoices,
  overlayPoint,
  removeDraft,
  switchMapperControlSet,
  typedName,
  updateDraft,
} from './drawing';
import { failureMessage, loadMapperData, saveScreenAreas, type MapperDeps } from './mapperActions';
import { readMapperQuery } from './mapperQuery';
import { createMapperStore, useMapperState } from './mapperStore';
import { currentMapperSet } from './mapperTypes';

export const realMapperDeps: MapperDeps = {
  fetchBootstrap,
  saveControlSet,
  emit,
  closeWindow: () => getCurrentWindow().close(),
};

export interface ScreenMapperProps {
  deps?: MapperDeps;
  /** The page address's query. */
  search?: string;
  confirm?: (question: string) => boolean;
  newUuid?: () => string;
}

function percent(fraction: number): string {
  return `${fraction * 100}%`;
}

function Box({ region, label, kind }: { region: Region; label: string; kind: 'saved' | 'preview' }) {
  const style = {
    left: percent(region.x),
    top: percent(region.y),
    width: percent(region.width),
    height: percent(region.height),
  };
  return (
    <div className={`drawn-region ${kind}`} style={style}>
      <span>{label}</span>
    </div>
  );
}

export function ScreenMapper({
  deps = realMapperDeps,
  search = globalThis.location?.search ?? '',
  confirm = (question) => globalThis.confirm(question),
  newUuid = randomUuid,
}: ScreenMapperProps) {
  const query = useMemo(() => readMapperQuery(search), [search]);
  const [store] = useState(() => createMapperStore(query.profileId));
  const state = useMapperState(store);
  const overlay = useRef<HTMLElement>(null);
  const toolbar = useRef<HTMLDivElement>(null);

  useEffect(() => {
    document.documentElement.classList.add('mapper-html');
    document.body.classList.add('mapper-body');
    void loadMapperData(deps, store, query);
    return () => {
      document.documentElement.classList.remove('mapper-html');
      document.body.classList.remove('mapper-body');
    };
  }, [deps, store, query]);

  const pointAt = (event: PointerEvent) => overlayPoint(event, overlay.current!.getBoundingClientRect());

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    // Only the toolbar takes its own presses; the guide and the boxes let them through.
    if (toolbar.current?.contains(event.target as Node)) return;
    store.update((s) => beginDrag(s, pointAt(event)));
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    if (store.get().dragStart) store.update((s) => extendDrag(s, pointAt(event)));
  };
  const onPointerUp = (event: PointerEvent<HTMLElement>) => {
    if (store.get().dragStart) store.update((s) => finishDrag(s, pointAt(event), newUuid()));
  };
  const onPointerCancel = () => store.patch({ dragStart: null, previewBox: null });

  const set = currentMapperSet(state);
  const count = state.drafts.length;
  const saveLabel = state.mapperSaving ? 'Saving…' : `Save ${count} ${count === 1 ? 'area' : 'areas'}`;
  const cancel = () => {
    deps
      .closeWindow()
      .catch((reason: unknown) =>
        store.patch({ mapperError: failureMessage(reason, 'Could not close the screen mapper.') }),
      );
  };

  return (
    <main
      ref={overlay}
      className="mapper-overlay"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
    >
      <div className="mapper-guide">
        <strong>Draw every button area you need.</strong>
        <span>The app underneath stays visible. Assign each box to a gesture, then save them together.</span>
      </div>
      {state.drafts.map((draft, index) => (
        <Box key={draft.region.id} region={draft.region} label={`${index + 1}. ${draft.name}`} kind="saved" />
      ))}
      {state.previewBox && <Box region={state.previewBox} label={state.nextBoxName} kind="preview" />}

      <div ref={toolbar} className="mapper-toolbar">
        {/* Scrolls on its own, so the actions below stay in view however small the target is. */}
        <div className="mapper-toolbar-body">
          <div className="mapper-toolbar-head">
            <div>
              <h2>Screen areas</h2>
              <small className="mapper-target">{query.appName}</small>
            </div>
            <label>
              Control Set
              <select
                value={set?.id ?? ''}
                onChange={(e) => store.update((s) => switchMapperControlSet(s, e.target.value, confirm))}
              >
                {state.mapperControlSets.map((entry) => (
                  <option key={entry.id} value={entry.id}>
                    {entry.name}
                  </option>
                ))}
              </select>
            </label>
          </div>

          <div className="mapper-next-row">
            <label>
              Next box
              <input
                value={state.nextBoxName}
                onChange={(e) => store.patch({ nextBoxName: typedName(e.target.value) })}
              />
            </label>
            <label>
              Gesture
              <select
                value={state.nextGesture}
                onChange={(e) => store.patch({ nextGesture: e.target.value as GestureKey })}
              >
                {nextGestureChoices(state).map((option) => (
                  <option key={option.key} value={option.key}>
                    {option.displayName}
                  </option>
                ))}
              </select>
            </label>
            <p className="mapper-hint">Drag anywhere outside this panel to add another box.</p>
          </div>

          {count === 0 ? (
            <p className="mapper-empty">No boxes drawn yet.</p>
          ) : (
            <div className="mapper-draft-list">
              {state.drafts.map((draft, index) => (
                <div key={draft.region.id} className="mapper-draft-row">
                  <span className="mapper-draft-number">{index + 1}</span>
                  <input
                    aria-label={`Box ${index + 1} name`}
                    value={draft.name}
                    onChange={(e) => store.update((s) => updateDraft(s, index, { name: e.target.value }))}
                  />
                  <select
                    aria-label={`Box ${index + 1} gesture`}
                    value={draft.gestureKey}
                    onChange={(e) =>
                      store.update((s) => updateDraft(s, index, { gestureKey: e.target.value as GestureKey }))
                    }
                  >
                    {gestureChoicesFor(draft, state.drafts, state.gestureOptions).map((option) => (
                      <option key={option.key} value={option.key}>
                        {option.displayName}
                      </option>
                    ))}
                  </select>
                  <button type="button" onClick={() => store.update((s) => removeDraft(s, index))}>
                    Remove
                  </button>
                </div>
              ))}
            </div>
          )}
        </div>

        <div className="mapper-actions">
          <button
            type="button"
            className="primary"
            disabled={count === 0 || state.mapperSaving || !set}
            onClick={() => void saveScreenAreas(deps, store, query)}
          >
            {saveLabel}
          </button>
          <button type="button" disabled={count === 0 || state.mapperSaving} onClick={() => store.update(clearDrafts)}>
            Clear
          </button>
          <button type="button" onClick={cancel}>
            Cancel
          </button>
        </div>
        {state.mapperError && <p className="mapper-error">{state.mapperError}</p>}
      </div>
    </main>
  );
}
