/** Choosing a Control Set and the actions a fired gesture runs. */
import { actionAllowedOnLayout, actionConfig } from './actions';
import type { ControlAction, ControlSet, GestureBinding, Region, ScreenLayout } from './controlSet';
import { actionsInRunOrder, recordsOf } from './records';

export const REGION_KINDS: ReadonlySet<string> = new Set(['MOUSE_CLICK_REGION', 'TAP_REGION']);

/** The regions of the set's first layout with that name; none when the set has no such layout. */
export function layoutRegions(set: ControlSet, layout: string): Region[] {
  const found = recordsOf<ScreenLayout>(set.layouts).find((entry) => entry.layout === layout);
  return found ? recordsOf<Region>(found.regions) : [];
}

/**
 * The actions to run when the gesture fires, in execution order. Only the first binding of a
 * gesture counts: when it is disabled the gesture does nothing, whatever later bindings say.
 * Entries that are not records (a null binding, layout, region or action) are left out rather
 * than failing the whole set.
 */
export function actionsForGesture(set: ControlSet, gestureKey: string, layout: string): ControlAction[] {
  const binding = recordsOf<GestureBinding>(set.bindings).find((b) => b.gestureKey === gestureKey);
  if (!binding || binding.enabled !== true) return [];
  const regionIds = new Set(layoutRegions(set, layout).map((region) => region.id));
  return actionsInRunOrder(binding.actions).filter((action) => {
    if (!actionAllowedOnLayout(action, layout)) return false;
    if (!REGION_KINDS.has(action.kind)) return true;
    const regionId = actionConfig(action).regionId;
    return typeof regionId === 'string' && regionId !== '' && regionIds.has(regionId);
  });
}

/** The set with that id, else the first set, else undefined. */
export function pickControlSet(sets: readonly ControlSet[], id: string | null | undefined): ControlSet | undefined {
  const records = recordsOf<ControlSet>(sets);
  return records.find((set) => set.id === id) ?? records[0];
}
