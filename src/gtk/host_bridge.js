// The host's end of the page bridge, injected at document start into the top frame of every
// window the host creates. It installs globalThis.__wrenlowHost, which web/shell wraps:
//   label                  the label of the window this page is shown in
//   invoke(cmd, args)      page -> host call; resolves with the JSON answer, rejects with the
//                          host's error text (a string)
//   listen / unlisten      handlers of host events, registered with the host, which sends a
//                          window only the events its page listens to
//   listening(id)          settles when the host has taken (or refused) listener `id`
//   openChannel / closeChannel   handlers of channels passed as command arguments
//   deliver(message)       called by the host: {event, payload} or {channel, message}
// The host replaces the three markers below when it injects the script.
(() => {
  'use strict';
  if (globalThis.__wrenlowHost !== undefined) return;
  const handler = window.webkit.messageHandlers.__WRENLOW_HANDLER_NAME__;
  const token = __WRENLOW_BRIDGE_TOKEN__;
  const label = '__WRENLOW_WINDOW_LABEL__';
  const listeners = new Map();
  const registrations = new Map();
  const channels = new Map();
  // Ids start at a random point below 2^52, so that a later page in the same window (a reload,
  // or a new window under a label used before) never takes messages meant for an earlier page's
  // channel or listener.
  let nextId = randomStart();

  function randomStart() {
    const words = new Uint32Array(2);
    if (globalThis.crypto?.getRandomValues) {
      globalThis.crypto.getRandomValues(words);
    } else {
      words[0] = Math.floor(Math.random() * 0x100000000);
      words[1] = Math.floor(Math.random() * 0x100000000);
    }
    return (words[0] % 0x100000) * 0x100000000 + words[1] + 1;
  }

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
    const name = String(event);
    listeners.set(id, { event: name, callback });
    // Calls travel in order, so an event the host sends after this call reaches the listener.
    const registered = invoke('plugin:event|listen', { event: name, handler: id }).then(
      () => undefined,
      (reason) => {
        listeners.delete(id);
        registrations.delete(id);
        throw reason;
      },
    );
    registered.catch(() => {});
    registrations.set(id, registered);
    return id;
  }

  function listening(id) {
    return registrations.get(id) ?? Promise.reject('No listener has the id ' + String(id) + '.');
  }

  function unlisten(id) {
    const listener = listeners.get(id);
    registrations.delete(id);
    if (!listener) return;
    listeners.delete(id);
    invoke('plugin:event|unlisten', { event: listener.event, eventId: id }).catch(() => {});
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
      label,
      invoke,
      listen,
      listening,
      unlisten,
      openChannel,
      closeChannel: (id) => void channels.delete(id),
      deliver,
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
