/**
 * Drawing boxes in the mapper: the pointer drag, the gesture each new box gets, and the edits of
 * the drafts. Pure functions of the mapper state; the component feeds them pointer positions.
 */
import { regionFromDrag } from '../controls/regions';
import { gestureTitle } from '../controls/gestureTitle';
import type { GestureKey } from '../tracking/vocabulary';
import {
  DEFAULT_GESTURE,
  NAME_LIMIT,
  type GestureOption,
  type MapperDraft,
  type MapperState,
  type OverlayPoint,
} from './mapperTypes';

/** Boxes narrower or lower than this fraction of the window are taken for clicks and dropped. */
export const MIN_BOX_FRACTION = 0.01;

export interface OverlayRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

/** The pointer's position in fractions of the overlay's current bounding rectangle. */
export function overlayPoint(pointer: { clientX: number; clientY: number }, overlay: OverlayRect): OverlayPoint {
  return {
    x: clamp01((pointer.clientX - overlay.left) / overlay.width),
    y: clamp01((pointer.clientY - overlay.top) / overlay.height),
  };
}

function usedGestures(drafts: readonly MapperDraft[]): Set<GestureKey> {
  return new Set(drafts.map((draft) => draft.gestureKey));
}

/**
 * The gesture of a new box: the chosen one while no box uses it, else the first unused option,
 * else the first option (every option is taken: gestures repeat), else the default gesture.
 */
export function chooseBoxGesture(
  nextGesture: GestureKey,
  drafts: readonly MapperDraft[],
  options: readonly GestureOption[],
): GestureKey {
  const used = usedGestures(drafts);
  if (!used.has(nextGesture)) return nextGesture;
  return options.find((option) => !used.has(option.key))?.key ?? options[0]?.key ?? DEFAULT_GESTURE;
}

function optionFor(key: GestureKey, options: readonly GestureOption[]): GestureOption {
  return options.find((option) => option.key === key) ?? { key, displayName: gestureTitle(key) };
}

/** Options in the account's order: the unused ones plus `own`, which comes first if it is no option. */
function choicesWith(
  own: GestureKey,
  used: ReadonlySet<GestureKey>,
  options: readonly GestureOption[],
): GestureOption[] {
  const choices = options.filter((option) => option.key === own || !used.has(option.key));
  return choices.some((option) => option.key === own) ? choices : [optionFor(own, options), ...choices];
}

/** The gestures a drawn box may switch to: its own and those no box uses. */
export function gestureChoicesFor(
  draft: MapperDraft,
  drafts: readonly MapperDraft[],
  options: readonly GestureOption[],
): GestureOption[] {
  return choicesWith(draft.gestureKey, usedGestures(drafts), options);
}

/** The choices of the "Gesture" select for the next box: the unused ones and the current choice. */
export function nextGestureChoices(
  state: Pick<MapperState, 'nextGesture' | 'drafts' | 'gestureOptions'>,
): GestureOption[] {
  return choicesWith(state.nextGesture, usedGestures(state.drafts), state.gestureOptions);
}

export function beginDrag(state: MapperState, point: OverlayPoint): MapperState {
  return { ...state, dragStart: point, previewBox: null };
}

export function extendDrag(state: MapperState, point: OverlayPoint): MapperState {
  const start = state.dragStart;
  if (!start) return state;
  return { ...state, previewBox: regionFromDrag('preview', state.nextBoxName, start.x, start.y, point.x, point.y) };
}

/** Ends the drag; a box of at least 1 % by 1 % becomes a draft with the id "region_" + `uuid`. */
export function finishDrag(state: MapperState, point: OverlayPoint, uuid: string): MapperState {
  const start = state.dragStart;
  if (!start) return state;
  const count = state.drafts.length;
  const name = state.nextBoxName.trim() || `Area ${count + 1}`;
  const box = regionFromDrag(`region_${uuid}`, name, start.x, start.y, point.x, point.y);
  const ended: MapperState = { ...state, dragStart: null, previewBox: null };
  if (box.width < MIN_BOX_FRACTION || box.height < MIN_BOX_FRACTION) return ended;

  const gestureKey = chooseBoxGesture(state.nextGesture, state.drafts, state.gestureOptions);
  const drafts = [...state.drafts, { region: box, name, gestureKey }];
  const used = usedGestures(drafts);
  const nextGesture = state.gestureOptions.find((option) => !used.has(option.key))?.key ?? state.nextGesture;
  return { ...ended, drafts, nextBoxName: `Area ${count + 2}`, nextGesture };
}

/** Text typed into a name field, cut to the limit. */
export function typedName(text: string): string {
  return text.slice(0, NAME_LIMIT);
}

export type DraftEdit = { name: string } | { gestureKey: GestureKey };

export function updateDraft(state: MapperState, index: number, edit: DraftEdit): MapperState {
  const draft = state.drafts[index];
  if (!draft) return state;
  const changed =
    'name' in edit
      ? { ...draft, name: typedName(edit.name), region: { ...draft.region, name: typedName(edit.name) } }
      : { ...draft, gestureKey: edit.gestureKey };
  return { ...state, drafts: state.drafts.map((d, i) => (i === index ? changed : d)) };
}

export function removeDraft(state: MapperState, index: number): MapperState {
  return { ...state, drafts: state.drafts.filter((_, i) => i !== index) };
}

export function clearDrafts(state: MapperState): MapperState {
  return { ...state, drafts: [] };
}

/**
 * Chooses another Control Set. Unsaved boxes belong to the set they were drawn for, so they are
 * discarded, but only once `confirm` agrees; declining changes nothing.
 */
export function switchMapperControlSet(
  state: MapperState,
  id: string,
  confirm: (question: string) => boolean,
): MapperState {
  if (id === state.mapperSetId) return state;
  if (state.drafts.length > 0 && !confirm(SWITCH_QUESTION)) return state;
  return { ...state, drafts: [], previewBox: null, mapperSetId: id, mapperError: null };
}

export const SWITCH_QUESTION = 'Switch Control Set and discard the unsaved screen areas in this mapper session?';
