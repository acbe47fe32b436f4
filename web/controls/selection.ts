/** Choosing a Control Set and the actions a fired gesture runs. */
import { actionAllowedOnLayout, actionConfig } from './actions';
import type { ControlAction, ControlSet, Region } from './controlSet';

function isRecord(value: unknown): value is ControlAction {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A missing or non-number order sorts as 0, so the comparison stays consistent. */
function orderOf(action: ControlAction): number {
  return typeof action.order === 'number' && Number.isFinite(action.order) ? action.order : 0;
}

export const REGION_KINDS: ReadonlySet<string> = new Set(['MOUSE_CLICK_REGION', 'TAP_REGION']);

/** The regions of the set's first layout with that name; none when the set has no such layout. */
export function layoutRegions(set: ControlSet, layout: string): Region[] {
  const found = (Array.isArray(set.layouts) ? set.layouts : []).find((entry) => entry.layout === layout);
  return found && Array.isArray(found.regions) ? found.regions : [];
}

/**
 * The actions to run when the gesture fires, in execution order. Only the first binding of a
 * gesture counts: when it is disabled the gesture does nothing, whatever later bindings say.
 */
export function actionsForGesture(set: ControlSet, gestureKey: string, layout: string): ControlAction[] {
  const binding = (Array.isArray(set.bindings) ? set.bindings : []).find((b) => b.gestureKey === gestureKey);
  if (!binding || binding.enabled !== true || !Array.isArray(binding.actions)) return [];
  const regionIds = new Set(layoutRegions(set, layout).map((region) => region.id));
  // An entry that is not an action record (null, a text) is left out rather than failing the
  // whole binding. Array.prototype.sort is stable, so actions of equal order keep their stored order.
  const ordered = binding.actions.filter(isRecord).sort((a, b) => orderOf(a) - orderOf(b));
  return ordered.filter((action) => {
    if (!actionAllowedOnLayout(action, layout)) return false;
    if (!REGION_KINDS.has(action.kind)) return true;
    const regionId = actionConfig(action).regionId;
    return typeof regionId === 'string' && regionId !== '' && regionIds.has(regionId);
  });
}

/** The set with that id, else the first set, else undefined. */
export function pickControlSet(sets: readonly ControlSet[], id: string | null | undefined): ControlSet | undefined {
  return sets.find((set) => set.id === id) ?? sets[0];
}
