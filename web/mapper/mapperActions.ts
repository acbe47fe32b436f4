/**
 * What the screen mapper does with the outside world: loading the account's Control Sets and
 * gestures when it opens, and saving the drawn boxes into the chosen set.
 */
import type { ControlSet } from '../controls/controlSet';
import { controlSetsOf, isRecord, recordsOf } from '../controls/records';
import { ServiceErrorCode, type BootstrapData, type ServiceGesture } from '../service/serviceTypes';
import { buildMappedControlSet } from './mappedControlSet';
import type { MapperQuery } from './mapperQuery';
import type { MapperStore } from './mapperStore';
import { currentMapperSet } from './mapperTypes';

export const PROFILES_UPDATED_EVENT = 'wrenlow://profiles-updated';
export const LOAD_FAILED_TEXT = 'Could not load Control Sets.';
export const SAVE_FAILED_TEXT = 'Could not save these screen areas.';
/** Instead of the service's code when the account no longer accepts this computer. */
export const SIGNED_OUT_TEXT =
  'Wrenlow is no longer connected to your account. Connect it again in the Wrenlow window.';

const SIGNED_OUT_CODES: readonly string[] = [ServiceErrorCode.NotConnected, ServiceErrorCode.ControllerAuthExpired];

export interface MapperDeps {
  fetchBootstrap(): Promise<BootstrapData>;
  saveControlSet(set: ControlSet): Promise<{ profile: ControlSet }>;
  emit(event: string, payload: unknown): Promise<void>;
  /** Closes the mapper's own window. */
  closeWindow(): Promise<void>;
}

/** A failure's message, or the value itself when it is a text (native failures are plain texts). */
export function failureMessage(reason: unknown, fallback: string): string {
  if (reason instanceof Error && reason.message !== '') return reason.message;
  if (typeof reason === 'string' && reason !== '') return reason;
  return fallback;
}

/**
 * The mapper's text for a failure. An account the service refused is told to the controller
 * window too, whose reload of the account then shows its connect panel.
 */
async function shownFailure(deps: MapperDeps, reason: unknown, fallback: string): Promise<string> {
  const text = failureMessage(reason, fallback);
  if (!SIGNED_OUT_CODES.includes(text)) return text;
  try {
    await deps.emit(PROFILES_UPDATED_EVENT, {});
  } catch {
    // The mapper's own text says what to do; the controller finds out at its next load.
  }
  return SIGNED_OUT_TEXT;
}

export async function loadMapperData(deps: MapperDeps, store: MapperStore, query: MapperQuery): Promise<void> {
  let bootstrap: BootstrapData;
  try {
    bootstrap = await deps.fetchBootstrap();
  } catch (reason) {
    store.patch({ mapperError: await shownFailure(deps, reason, LOAD_FAILED_TEXT) });
    return;
  }
  const sets = controlSetsOf(bootstrap);
  const gestureOptions = recordsOf<ServiceGesture>(bootstrap?.gestures)
    .filter((gesture) => gesture.globallyEnabled === true)
    .map((gesture) => ({ key: gesture.key, displayName: gesture.displayName }));
  store.update((state) => ({
    ...state,
    mapperControlSets: sets,
    mapperSetId: sets.some((set) => set.id === query.profileId) ? query.profileId : (sets[0]?.id ?? state.mapperSetId),
    gestureOptions,
    nextGesture: gestureOptions[0]?.key ?? state.nextGesture,
  }));
}

function isControlSet(value: unknown): value is ControlSet {
  return isRecord(value);
}

/**
 * Saves the drafts into the current set, tells the controller, and closes the mapper. On failure
 * the drafts stay for another try; that try cannot add the same boxes twice (see
 * buildMappedControlSet), even when the service already took the first one.
 */
export async function saveScreenAreas(deps: MapperDeps, store: MapperStore, query: MapperQuery): Promise<void> {
  const start = store.get();
  const set = currentMapperSet(start);
  if (!set || start.drafts.length === 0 || start.mapperSaving) return;
  store.patch({ mapperSaving: true, mapperError: null });
  try {
    const updated = buildMappedControlSet(set, start.drafts, query);
    const answer: unknown = await deps.saveControlSet(updated);
    const profile = (answer as { profile?: unknown } | null)?.profile;
    // A success without the saved set is no success: nothing would say what the service holds.
    if (!isControlSet(profile)) throw new Error(SAVE_FAILED_TEXT);
    store.update((state) => ({
      ...state,
      mapperControlSets: state.mapperControlSets.map((entry) => (entry.id === set.id ? profile : entry)),
    }));
    await deps.emit(PROFILES_UPDATED_EVENT, { profileId: set.id });
    await deps.closeWindow();
  } catch (reason) {
    store.patch({ mapperError: await shownFailure(deps, reason, SAVE_FAILED_TEXT), mapperSaving: false });
  }
}
