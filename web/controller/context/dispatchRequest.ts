/**
 * What one fired gesture sends to the native side and how its answer reads: the regions its
 * actions reference, the summary line, the refusal's text and the action line of a result.
 */
import { actionConfig, describeAction } from '../../controls/actions';
import type { ControlAction, ControlSet, Region } from '../../controls/controlSet';
import { layoutRegions, REGION_KINDS } from '../../controls/selection';
import { failureMessage } from './controlTexts';
import type { ControlActionsResult } from './nativeTypes';

export const FOCUS_REFUSAL_MARK = 'still the focused window';
export const FOCUS_HINT = 'Switch to your flashcard app once';
export const NATIVE_FAILURE_TEXT = 'Native action failed';

/**
 * The regions of the layout that the actions reference, first of each id, in layout order.
 * Only these are sent: a malformed or unused region of the layout (or a layout grown past the
 * native limit) then breaks no action that does not use it.
 */
export function referencedRegions(actions: readonly ControlAction[], regions: readonly Region[]): Region[] {
  const wanted = new Set<string>();
  for (const action of actions) {
    if (!REGION_KINDS.has(action.kind)) continue;
    const id = actionConfig(action).regionId;
    if (typeof id === 'string' && id !== '') wanted.add(id);
  }
  const sent: Region[] = [];
  for (const region of regions) {
    if (typeof region !== 'object' || region === null || !wanted.has(region.id)) continue;
    wanted.delete(region.id);
    sent.push(region);
  }
  return sent;
}

/** The regions a gesture of the set sends along with its actions. */
export function requestRegions(set: ControlSet, actions: readonly ControlAction[], layout: string): Region[] {
  return referencedRegions(actions, layoutRegions(set, layout));
}

/** The short text of an action; a record of an unexpected shape reads as its kind or "Action". */
export function describeActionSafely(action: ControlAction): string {
  try {
    return describeAction(action);
  } catch {
    return typeof action?.kind === 'string' && action.kind !== '' ? action.kind : 'Action';
  }
}

export function actionSummary(actions: readonly ControlAction[]): string {
  return actions.map(describeActionSafely).join(' → ');
}

/** A refused request as a result: nothing executed, every action skipped, the refusal's text. */
export function refusalResult(reason: unknown, actionCount: number): ControlActionsResult {
  return { executed: 0, skipped: actionCount, errors: [failureMessage(reason) ?? NATIVE_FAILURE_TEXT] };
}

/** The action line and banner text of an accepted answer. */
export function resultLines(
  summary: string,
  result: ControlActionsResult,
): { actionLine: string; errorBanner?: string } {
  const errors = Array.isArray(result?.errors) ? result.errors : [];
  if (errors.length === 0) return { actionLine: `${summary} · executed ✓` };
  const first = typeof errors[0] === 'string' ? errors[0] : String(errors[0]);
  return {
    actionLine: first.includes(FOCUS_REFUSAL_MARK) ? FOCUS_HINT : `${summary} · failed`,
    errorBanner: first,
  };
}
