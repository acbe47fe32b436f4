// A channel passed as a command argument: the host sends it messages (install progress, for
// example), which reach `onmessage` in the order they were sent.
import { hostBridge } from './bridge';

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    // Without a host nothing can be sent to the channel; the command call itself then fails.
    this.id = hostBridge()?.openChannel((message) => this.onmessage(message as T)) ?? -1;
  }

  /** Stops delivery; later messages from the host are dropped. */
  close(): void {
    hostBridge()?.closeChannel(this.id);
  }

  /** The form the host reads as a channel argument. */
  toJSON(): { __wrenlowChannel: number } {
    return { __wrenlowChannel: this.id };
  }
}
