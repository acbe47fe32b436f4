// The host's key-value store: one JSON object file per path in the user's data folder.
// Command shapes (the host answers in kind):
//   plugin:store|load   {path}             -> number (resource id of the open store)
//   plugin:store|get    {rid, key}         -> {exists: boolean, value: unknown}
//   plugin:store|set    {rid, key, value}  -> null
//   plugin:store|delete {rid, key}         -> boolean (whether the key existed)
//   plugin:store|save   {rid}              -> null (written atomically)
import { invoke } from './invoke';

export interface Store {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

export async function loadStore(path: string): Promise<Store> {
  const rid = await invoke<number>('plugin:store|load', { path });
  return {
    async get<T>(key: string) {
      const answer = await invoke<{ exists: boolean; value: unknown }>('plugin:store|get', { rid, key });
      return answer.exists ? (answer.value as T) : undefined;
    },
    async set(key, value) {
      await invoke('plugin:store|set', { rid, key, value });
    },
    delete(key) {
      return invoke<boolean>('plugin:store|delete', { rid, key });
    },
    async save() {
      await invoke('plugin:store|save', { rid });
    },
  };
}
