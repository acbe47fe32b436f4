/**
 * How a start of control or calibration gives way to a stop. Every awaited step of a start checks
 * that no stop happened since the start began (the stop counter); a start that a stop overtook is
 * abandoned at its next step, and anything it opened after the stop is released at once, so
 * control never comes on after a stop.
 */
import type { ControllerContext } from '../context/context';
import type { TrackingMode } from '../context/state';

interface StartMark {
  mode: TrackingMode;
  /** The stop counter when the start began; a stop since then has abandoned it. */
  stops: number;
}

/** The starts of each controller whose function has not returned yet. */
const startsUnderWay = new WeakMap<object, Set<StartMark>>();

/** Counts a start as under way until the function it returns is called, or a stop abandons it. */
export function markStart(ctx: ControllerContext, mode: TrackingMode): () => void {
  const marks = startsUnderWay.get(ctx.controller) ?? new Set<StartMark>();
  startsUnderWay.set(ctx.controller, marks);
  const mark: StartMark = { mode, stops: ctx.controller.stopCounter };
  marks.add(mark);
  return () => void marks.delete(mark);
}

/**
 * True while a start of control or calibration (of that mode only, when given) goes on: it has
 * not returned and no stop has abandoned it, also while it waits for an earlier stop to end. The
 * start overlay is no such sign, since the end of an earlier stop clears it; and a start that a
 * stop abandoned no longer counts while it waits for an answer only to give up.
 */
export function startsRunning(ctx: ControllerContext, mode?: TrackingMode): boolean {
  const marks = startsUnderWay.get(ctx.controller);
  if (!marks) return false;
  return [...marks].some((mark) => mark.stops === ctx.controller.stopCounter && (!mode || mark.mode === mode));
}

/** Thrown by a start that a stop overtook; it has released what it opened and shows nothing. */
export class StartAbandoned extends Error {
  constructor() {
    super('');
    this.name = 'StartAbandoned';
  }
}

export function isStartAbandoned(reason: unknown): reason is StartAbandoned {
  return reason instanceof StartAbandoned;
}

/** A test of "no stop since this moment" for the awaited steps of a start. */
export function stopWatch(ctx: ControllerContext): () => void {
  const token = ctx.controller.stopCounter;
  return () => {
    if (ctx.controller.stopCounter !== token) throw new StartAbandoned();
  };
}

/** The same test as a yes or no, for the steps that must undo something either way. */
export function stillCurrent(checkNotStopped: () => void): boolean {
  try {
    checkNotStopped();
    return true;
  } catch {
    return false;
  }
}

/**
 * Abandons every start under way without the rest of a stop: each start gives up at its next step
 * and releases what it opens after this, so no camera stays open once the page has let it go. The
 * exit and the page's going away use it before they release the camera.
 */
export function abandonStarts(ctx: ControllerContext): void {
  ctx.controller.stopCounter += 1;
  if (ctx.store.get().startupProgress !== null) ctx.store.patch({ startupProgress: null });
}
