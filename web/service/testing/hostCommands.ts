/**
 * The host's side of the settings-store and credential commands, kept in memory, as answers for
 * the one fake host (web/shell/testing/fakeHost.ts, which runs the real page bridge): set
 * `host.answer = commands.answer`. `file` is what the store has written to disk; `credential` is
 * the OS credential entry.
 */
import type { Answer } from '../../shell/testing/fakeHost';

const TOKEN_PREFIX = 'wrnctl1_';

export class HostCommands {
  /** Contents of the settings file as last saved. */
  file: Record<string, unknown> = {};
  credential: string | null = null;
  /** When set, opening the settings file fails with this text. */
  openFailure: string | undefined;
  /** When set, saving the settings file fails with this text. */
  saveFailure: string | undefined;
  /** When set, every credential command fails with this text. */
  credentialFailure: string | undefined;
  openedPaths: string[] = [];
  /** The open stores by resource id: each works on a copy and writes it back on save, as the host's store does. */
  private readonly stores: Record<string, unknown>[] = [];

  answer = (cmd: string, args: Record<string, unknown>): Answer => {
    try {
      return { ok: true, value: this.run(cmd, args) };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  };

  private run(cmd: string, args: Record<string, unknown>): unknown {
    if (cmd.startsWith('secure_') && this.credentialFailure) throw this.credentialFailure;
    switch (cmd) {
      case 'secure_get_controller_token':
        return this.credential;
      case 'secure_set_controller_token': {
        const value = args.value;
        const bytes = typeof value === 'string' ? new TextEncoder().encode(value).length : 0;
        if (typeof value !== 'string' || bytes < 8 || bytes > 256 || !value.startsWith(TOKEN_PREFIX)) {
          throw 'Invalid Wrenlow controller credential.';
        }
        this.credential = value;
        return null;
      }
      case 'secure_delete_controller_token':
        this.credential = null;
        return null;
      case 'open_external_url': {
        const url = String(args.url);
        if (!/^https?:\/\//i.test(url)) throw 'Wrenlow only opens http/https account links.';
        return null;
      }
      case 'plugin:store|load':
        this.openedPaths.push(String(args.path));
        if (this.openFailure) throw this.openFailure;
        return this.stores.push(structuredClone(this.file)) - 1;
      case 'plugin:store|get': {
        const memory = this.store(args.rid);
        const key = String(args.key);
        return Object.hasOwn(memory, key) ? { exists: true, value: memory[key] } : { exists: false, value: null };
      }
      case 'plugin:store|set':
        this.store(args.rid)[String(args.key)] = args.value;
        return null;
      case 'plugin:store|delete': {
        const memory = this.store(args.rid);
        const key = String(args.key);
        const existed = Object.hasOwn(memory, key);
        delete memory[key];
        return existed;
      }
      case 'plugin:store|save':
        if (this.saveFailure) throw this.saveFailure;
        this.file = structuredClone(this.store(args.rid));
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  }

  private store(rid: unknown): Record<string, unknown> {
    const memory = typeof rid === 'number' ? this.stores[rid] : undefined;
    if (!memory) throw `no open store ${String(rid)}`;
    return memory;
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
