/**
 * The last line of defence of both windows: a fault while drawing (account data of a shape no
 * panel expected, say) would otherwise leave React an empty page with nothing to press. Instead
 * the window says so in a short text and offers a reload, which starts the page afresh.
 */
import { Component, type ErrorInfo, type ReactNode } from 'react';

export const RENDER_FAULT_HEADING = 'Wrenlow couldn’t show this window.';
export const RENDER_FAULT_LINE = 'Something in it could not be drawn. Reload it to carry on.';
export const RELOAD_LABEL = 'Reload';

interface Props {
  children: ReactNode;
  /** Starts the page afresh; the page's own reload unless a test gives another. */
  reload?: () => void;
}

export class RenderFault extends Component<Props, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Wrenlow: the window could not be drawn', error, info.componentStack);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const reload = this.props.reload ?? (() => globalThis.location.reload());
    return (
      <div className="error-banner render-fault" role="alert">
        <strong>{RENDER_FAULT_HEADING}</strong>
        <span>{RENDER_FAULT_LINE}</span>
        <button type="button" onClick={reload}>
          {RELOAD_LABEL}
        </button>
      </div>
    );
  }
}
