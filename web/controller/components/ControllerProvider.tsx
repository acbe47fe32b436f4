/** Hands the controller context to the panels; they read the store and call handlers with it. */
import { createContext, useContext, type ReactNode } from 'react';

import type { ControllerContext } from '../context/context';
import type { ControllerState } from '../context/state';
import { useControllerState } from '../context/store';

const ContextOfController = createContext<ControllerContext | null>(null);

export function ControllerProvider({ context, children }: { context: ControllerContext; children: ReactNode }) {
  return <ContextOfController.Provider value={context}>{children}</ContextOfController.Provider>;
}

export function useController(): ControllerContext {
  const context = useContext(ContextOfController);
  if (!context) throw new Error('Controller panels must be rendered inside ControllerProvider.');
  return context;
}

/**
 * The selected part of the shown state. The selector must answer a stored value or a primitive
 * (not a new object each time), or the panel would redraw without end.
 */
export function useShown<V>(select: (state: ControllerState) => V): V {
  return useControllerState(useController().store, select);
}
