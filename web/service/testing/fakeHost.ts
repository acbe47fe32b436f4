/**
 * An in-memory stand-in for the host's settings-store and credential commands, for tests that
 * replace the service layer's host bridge. `file` is what the store has written to disk;
 * `credential` is the OS credential entry.
 */
import type { Store } from '../../shell/store';

const TOKEN_PREFIX = 'wrnctl1_';

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeHost {
  /** Contents of the settings file as last saved. */
  file: Record<string, unknown> = {};
  credential: string | null = null;
  /** When set, opening the settings file fails with this text. */
  openFailure: string | undefined;
  /** When set, saving the settings file fails with this text. */
  saveFailure: string | undefined;
  /** When set, every credential command fails with this text. */
  credentialFailure: string | undefined;
  readonly calls: HostCall[] = [];
  openedPaths: string[] = [];

  invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    this.calls.push({ cmd, args });
    // Like the real bridge, failures reject with the text itself.
    if (cmd.startsWith('secure_') && this.credentialFailure) throw this.credentialFailure;
    switch (cmd) {
      case 'secure_get_controller_token':
        return this.credential as T;
      case 'secure_set_controller_token': {
        const value = args.value;
        const bytes = typeof value === 'string' ? new TextEncoder().encode(value).length : 0;
        if (typeof value !== 'string' || bytes < 8 || bytes > 256 || !value.startsWith(TOKEN_PREFIX)) {
          throw 'Invalid Wrenlow controller credential.';
        }
        this.credential = value;
        return null as T;
      }
      case 'secure_delete_controller_token':
        this.credential = null;
        return null as T;
      case 'open_external_url': {
        const url = String(args.url);
        if (!/^https?:\/\//i.test(url)) throw 'Wrenlow only opens http/https account links.';
        return null as T;
      }
      default:
        throw `Command ${cmd} not found`;
    }
  };

  loadStore = async (path: string): Promise<Store> => {
    this.openedPaths.push(path);
    if (this.openFailure) throw this.openFailure;
    // The open store works on a copy and writes it back on save, as the host's store does.
    const memory: Record<string, unknown> = structuredClone(this.file);
    return {
      get: async <T>(key: string) => (Object.hasOwn(memory, key) ? (memory[key] as T) : undefined),
      set: async (key: string, value: unknown) => {
        memory[key] = value;
      },
      delete: async (key: string) => {
        const existed = Object.hasOwn(memory, key);
        delete memory[key];
        return existed;
      },
      save: async () => {
        if (this.saveFailure) throw this.saveFailure;
        this.file = structuredClone(memory);
      },
    };
  };

  commandsCalled(): string[] {
    return this.calls.map((call) => call.cmd);
  }
}

/** A Storage whose every access can be made to fail, like a web view with storage disabled. */
export class FakeLocalStorage {
  readonly entries = new Map<string, string>();
  failing = false;

  getItem(key: string): string | null {
    if (this.failing) throw new Error('SecurityError');
    return this.entries.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.failing) throw new Error('QuotaExceededError');
    this.entries.set(key, value);
  }
}
