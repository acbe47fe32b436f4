// An in-page stand-in for the desktop host bridge: the settings-store and credential commands
// the service layer calls, kept in memory. Loaded before the bundle under test.
(() => {
  const files = new Map();
  const state = { credential: null, opened: [] };
  const stores = [];
  const refuse = (text) => Promise.reject(text);
  globalThis.__fakeHost = { state, files };
  globalThis.__wrenlowHost = {
    async invoke(cmd, args) {
      switch (cmd) {
        case 'secure_get_controller_token':
          return state.credential;
        case 'secure_set_controller_token':
          if (typeof args.value !== 'string' || !args.value.startsWith('wrnctl1_') || args.value.length > 256) {
            return refuse('Invalid Wrenlow controller credential.');
          }
          state.credential = args.value;
          return null;
        case 'secure_delete_controller_token':
          state.credential = null;
          return null;
        case 'open_external_url':
          state.opened.push(args.url);
          return null;
        case 'plugin:store|load':
          if (!files.has(args.path)) files.set(args.path, {});
          stores.push(args.path);
          return stores.length - 1;
        case 'plugin:store|get': {
          const file = files.get(stores[args.rid]);
          return Object.hasOwn(file, args.key)
            ? { exists: true, value: file[args.key] }
            : { exists: false, value: null };
        }
        case 'plugin:store|set':
          files.get(stores[args.rid])[args.key] = args.value;
          return null;
        case 'plugin:store|delete': {
          const file = files.get(stores[args.rid]);
          const existed = Object.hasOwn(file, args.key);
          delete file[args.key];
          return existed;
        }
        case 'plugin:store|save':
          return null;
        default:
          return refuse(`Command ${cmd} not found`);
      }
    },
  };
})();
