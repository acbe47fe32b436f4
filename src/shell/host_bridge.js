// The host's end of the page bridge, injected at document start into the top frame of every
// window the host creates. It installs globalThis.__wrenlowHost, which web/shell wraps:
//   invoke(cmd, args)      page -> host call; resolves with the JSON answer, rejects with the
//                          host's error text (a string)
//   listen / unlisten      handlers of host events
//   openChannel / closeChannel   handlers of channels passed as command arguments
//   deliver(message)       called by the host: {event, payload} or {channel, message}
// The host replaces the two markers below when it injects the script.
(() => {
  'use strict';
  if (globalThis.__wrenlowHost !== undefined) return;
  const handler = window.webkit.messageHandlers.__WRENLOW_HANDLER_NAME__;
  const token = __WRENLOW_BRIDGE_TOKEN__;
  const listeners = new Map();
  const channels = new Map();
  let nextId = 1;

  const text = (reason) => (reason && typeof reason.message === 'string' ? reason.message : String(reason));

  function invoke(cmd, args) {
    let message;
    try {
      message = JSON.stringify({ token, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(text(error));
    }
    return handler.postMessage(message).then(
      (reply) => {
        let answer;
        try {
          answer = JSON.parse(reply);
        } catch (error) {
          throw text(error);
        }
        if (answer.ok) return answer.value;
        throw answer.error;
      },
      (error) => {
        throw text(error);
      },
    );
  }

  function listen(event, callback) {
    const id = nextId++;
    listeners.set(id, { event: String(event), callback });
    return id;
  }

  function openChannel(callback) {
    const id = nextId++;
    channels.set(id, callback);
    return id;
  }

  // One failing handler must not keep the message from the others.
  function call(callback, value) {
    try {
      callback(value);
    } catch (error) {
      console.error(error);
    }
  }

  function deliver(message) {
    if (typeof message.event === 'string') {
      for (const { event, callback } of [...listeners.values()]) {
        if (event === message.event) call(callback, { event, payload: message.payload });
      }
    } else if (typeof message.channel === 'number') {
      const callback = channels.get(message.channel);
      if (callback) call(callback, message.message);
    }
  }

  Object.defineProperty(globalThis, '__wrenlowHost', {
    value: Object.freeze({
      invoke,
      listen,
      unlisten: (id) => void listeners.delete(id),
      openChannel,
      closeChannel: (id) => void channels.delete(id),
      deliver,
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
