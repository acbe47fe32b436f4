/** The screen mapper's records. */
import type { ControlSet, Region } from '../controls/controlSet';
import type { GestureKey } from '../tracking/vocabulary';

/** One unsaved box: its area in fractions of the mapper window, its name and its gesture. */
export interface MapperDraft {
  /** Id "region_" + a random UUID; its name follows the draft's. */
  region: Region;
  name: string;
  gestureKey: GestureKey;
}

/** A gesture the mapper offers: a globally enabled gesture of the account, in the account's order. */
export interface GestureOption {
  key: GestureKey;
  displayName: string;
}

/** A point in fractions 0..1 of the overlay. */
export interface OverlayPoint {
  x: number;
  y: number;
}

export interface MapperState {
  drafts: MapperDraft[];
  /** The rectangle of the drag under way (id "preview"). */
  previewBox: Region | null;
  nextBoxName: string;
  nextGesture: GestureKey;
  gestureOptions: GestureOption[];
  mapperControlSets: ControlSet[];
  mapperSetId: string;
  mapperSaving: boolean;
  mapperError: string | null;
  /** Where the drag under way started. */
  dragStart: OverlayPoint | null;
}

export const DEFAULT_GESTURE: GestureKey = 'head_left';
export const NAME_LIMIT = 80;

export function initialMapperState(profileId: string): MapperState {
  return {
    drafts: [],
    previewBox: null,
    nextBoxName: 'Area 1',
    nextGesture: DEFAULT_GESTURE,
    gestureOptions: [],
    mapperControlSets: [],
    mapperSetId: profileId,
    mapperSaving: false,
    mapperError: null,
    dragStart: null,
  };
}

/** The set the mapper edits: the chosen one, else the first, else none. */
export function currentMapperSet(
  state: Pick<MapperState, 'mapperControlSets' | 'mapperSetId'>,
): ControlSet | undefined {
  return state.mapperControlSets.find((set) => set.id === state.mapperSetId) ?? state.mapperControlSets[0];
}
