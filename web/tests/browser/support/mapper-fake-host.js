// Adds to the service layer's in-page host (service-fake-host.js) the two commands a mapper save
// ends with: the event to every window and the close of its own window. Both are recorded, and
// `failNext` makes the next call of a command fail with a text, as a refused host command does.
(() => {
  const host = globalThis.__wrenlowHost;
  const serve = host.invoke.bind(host);
  const mapper = { emitted: [], closed: 0, failNext: {} };
  globalThis.__mapperHost = mapper;
  Object.defineProperty(host, 'label', { value: 'mapper' });
  host.invoke = async (cmd, args) => {
    const failure = mapper.failNext[cmd];
    if (failure !== undefined) {
      delete mapper.failNext[cmd];
      return Promise.reject(failure);
    }
    if (cmd === 'plugin:event|emit') {
      mapper.emitted.push({ event: args.event, payload: args.payload });
      return null;
    }
    if (cmd === 'plugin:window|close') {
      mapper.closed += 1;
      return null;
    }
    return serve(cmd, args);
  };
})();
