/**
 * The context's roads bound to the handlers that own them. The lower handlers reach these roads
 * through the context only; this module and the two that build a context sit above all of them.
 */
import { loadBootstrap } from '../roads/account';
import type { ControllerContext, ControllerRoads } from '../context/context';
import { handleSnapshot } from '../roads/snapshotRoad';
import { stopTracking } from '../roads/trackingStop';

/** Reads the context at each call, so it can be passed while the context is still being built. */
export function controllerRoads(context: () => ControllerContext): ControllerRoads {
  return {
    stopTracking: (statusText) => stopTracking(context(), statusText),
    loadBootstrap: () => loadBootstrap(context()),
    handleSnapshot: (session, snapshot) => handleSnapshot(context(), session, snapshot),
  };
}
