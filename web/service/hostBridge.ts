/**
 * The service layer's access to the host, in one place so tests can replace it with a fake host.
 * Everything goes through the shell's modules; nothing here talks to the web view directly.
 */
export { invoke } from '../shell/invoke';
export { loadStore, type Store } from '../shell/store';
