/**
 * The Control Set a mapper save sends: the drafts' boxes appended to the "DESKTOP_LANDSCAPE"
 * layout and one click action per bound gesture. Regions are only ever added, never removed.
 *
 * The build is safe to repeat: a save whose request reached the service but whose answer, event or
 * window close failed is saved again with the same drafts, and a region whose id is already in a
 * layout is replaced in place instead of being added a second time, while a gesture's old click
 * actions always give way to exactly one new one.
 *
 * Entries of the set that are not records (a null binding, layout, region or action) are dropped
 * from what is sent: the service cannot use them, and reading them would fail the whole save.
 */
import { createAction } from '../controls/actions';
import {
  DESKTOP_LANDSCAPE,
  type ControlAction,
  type ControlSet,
  type GestureBinding,
  type Region,
  type ScreenLayout,
} from '../controls/controlSet';
import { actionsInRunOrder, recordsOf } from '../controls/records';
import type { GestureKey } from '../tracking/vocabulary';
import type { MapperDraft } from './mapperTypes';

const CLICK_KIND = 'MOUSE_CLICK_REGION';

export interface MapperTarget {
  appName: string;
  targetIdentifier: string;
}

function draftRegion(draft: MapperDraft): Region {
  return { ...draft.region, name: draft.name.trim() || draft.region.name };
}

/** The layout's regions with the new ones: known ids replaced where they stand, others appended. */
function withRegions(existing: unknown, added: readonly Region[]): Region[] {
  const regions = recordsOf<Region>(existing);
  for (const region of added) {
    const index = regions.findIndex((r) => r.id === region.id);
    if (index >= 0) regions[index] = region;
    else regions.push(region);
  }
  return regions;
}

function clickAction(regionId: string): ControlAction {
  const action = createAction(CLICK_KIND) as ControlAction;
  return { ...action, config: { regionId } };
}

/**
 * The binding's other actions in the order the dispatch runs them, then the new click; numbered
 * 0, 1, 2, ... so the run order stays what it was.
 */
function rebindActions(actions: unknown, regionId: string): ControlAction[] {
  const kept = actionsInRunOrder(actions).filter((action) => action.kind !== CLICK_KIND);
  return [...kept, clickAction(regionId)].map((action, order) => ({ ...action, order }));
}

/** Gesture -> the last draft bound to it, in the order the gestures were first drawn. */
function draftsByGesture(drafts: readonly MapperDraft[]): Map<GestureKey, MapperDraft> {
  const map = new Map<GestureKey, MapperDraft>();
  for (const draft of drafts) map.set(draft.gestureKey, draft); // Map.set keeps the first place
  return map;
}

export function buildMappedControlSet(
  set: ControlSet,
  drafts: readonly MapperDraft[],
  target: MapperTarget,
): ControlSet {
  const added = drafts.map(draftRegion);
  const layouts = recordsOf<ScreenLayout>(set.layouts);
  const hasLandscape = layouts.some((layout) => layout.layout === DESKTOP_LANDSCAPE);
  const newLayouts = layouts.map((layout) =>
    layout.layout === DESKTOP_LANDSCAPE ? { ...layout, regions: withRegions(layout.regions, added) } : layout,
  );
  if (!hasLandscape) newLayouts.push({ layout: DESKTOP_LANDSCAPE, regions: withRegions([], added) });

  const byGesture = draftsByGesture(drafts);
  const bindings = recordsOf<GestureBinding>(set.bindings);
  const newBindings = bindings.map((binding) => {
    const draft = byGesture.get(binding.gestureKey);
    return draft ? { ...binding, enabled: true, actions: rebindActions(binding.actions, draft.region.id) } : binding;
  });
  const bound = new Set(bindings.map((binding) => binding.gestureKey));
  for (const [gestureKey, draft] of byGesture) {
    if (!bound.has(gestureKey))
      newBindings.push({ gestureKey, enabled: true, actions: [{ ...clickAction(draft.region.id), order: 0 }] });
  }

  return {
    ...set,
    targetLabel: target.appName,
    targetIdentifier: target.targetIdentifier,
    autoSwitch: true,
    layouts: newLayouts,
    bindings: newBindings,
  };
}
