/** Small builders for Control Sets in tests. */
import type { GestureKey } from '../../tracking/vocabulary';
import type { ControlAction, ControlSet, GestureBinding, Region } from '../controlSet';

export function action(
  kind: string,
  order: number,
  config: Record<string, unknown> = {},
  id = `${kind}_${order}`,
): ControlAction {
  return { id, kind, order, config };
}

export function binding(gestureKey: GestureKey, actions: ControlAction[], enabled = true): GestureBinding {
  return { gestureKey, enabled, actions };
}

export function region(id: string, x = 0.1, y = 0.1, width = 0.2, height = 0.2): Region {
  return { id, name: id, x, y, width, height };
}

export function controlSet(bindings: GestureBinding[], layouts: ControlSet['layouts'] = [], id = 'set-1'): ControlSet {
  return { id, name: `Set ${id}`, bindings, layouts };
}
