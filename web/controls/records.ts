/**
 * Reading the account's lists as delivered. The service's data is used as it comes, but one entry
 * that is not a record (null, a text, a number, a list) must not take the whole list down with it:
 * such entries are skipped wherever a list is read.
 */
import type { ControlAction, ControlSet } from './controlSet';

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The record entries of a list; a value that is not a list has none. */
export function recordsOf<T extends object>(list: unknown): T[] {
  return Array.isArray(list) ? (list.filter(isRecord) as unknown as T[]) : [];
}

/** A missing or non-number `order` runs as 0; the dispatch and the mapper share this rule. */
export function executionOrder(action: Pick<ControlAction, 'order'>): number {
  return typeof action.order === 'number' && Number.isFinite(action.order) ? action.order : 0;
}

/** The action records in the order they run: by `order`, equal orders as stored (a stable sort). */
export function actionsInRunOrder(actions: unknown): ControlAction[] {
  return recordsOf<ControlAction>(actions).sort((a, b) => executionOrder(a) - executionOrder(b));
}

/** The account data's Control-Set list: `profiles` when it holds a set, else the single `profile`. */
export function controlSetsOf(bootstrap: { profile?: unknown; profiles?: unknown } | null | undefined): ControlSet[] {
  if (!bootstrap) return [];
  const sets = recordsOf<ControlSet>(bootstrap.profiles);
  if (sets.length > 0) return sets;
  return isRecord(bootstrap.profile) ? [bootstrap.profile as ControlSet] : [];
}
