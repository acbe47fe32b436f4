import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  adoptCompiledRuntime,
  forgetCompiledRuntimes,
  isRuntimeStartTrap,
  withCompiledRuntime,
} from './compiledRuntime';

/** The smallest module that needs an import: (import "a" "f" (func)). */
const BINARY = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 2, 7, 1, 1, 97, 1, 102, 0, 0]);
const IMPORTS = { a: { f: () => undefined } };

type Scope = {
  Module?: {
    instantiateWasm?: (
      imports: object,
      receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
    ) => object;
  };
};

/** What the runtime's loader does with the hook while MediaPipe creates a landmarker. */
function loaderCreates(imports: object = IMPORTS): Promise<WebAssembly.Instance> {
  const hook = (globalThis as Scope).Module?.instantiateWasm;
  if (!hook) return Promise.reject(new Error('no hook'));
  return new Promise((resolve) => hook(imports, resolve));
}

function serve(answers: Array<'wasm' | 'octet' | 404>) {
  const fetched: string[] = [];
  vi.stubGlobal('fetch', async (url: string) => {
    fetched.push(url);
    const answer = answers.shift() ?? 'wasm';
    if (answer === 404) return new Response('missing', { status: 404 });
    return new Response(BINARY, {
      headers: { 'Content-Type': answer === 'wasm' ? 'application/wasm' : 'application/octet-stream' },
    });
  });
  return fetched;
}

afterEach(() => {
  vi.unstubAllGlobals();
  forgetCompiledRuntimes();
});

describe('withCompiledRuntime', () => {
  it('compiles the runtime once for every landmarker, hands each its own instance, and clears the hook after', async () => {
    const fetched = serve(['wasm']);
    const first = await withCompiledRuntime('/wasm/a.wasm', () => loaderCreates());
    const second = await withCompiledRuntime('/wasm/a.wasm', () => loaderCreates());
    expect(fetched).toEqual(['/wasm/a.wasm']);
    expect(first).toBeInstanceOf(WebAssembly.Instance);
    expect(second).not.toBe(first);
    expect((globalThis as Scope).Module).toBeUndefined();
  });

  it('takes the runtime a page compiled as the one of its full location, and fetches nothing', async () => {
    const fetched = serve([]);
    vi.stubGlobal('location', { href: 'http://page/index.html' });
    adoptCompiledRuntime('http://page/wasm/a.wasm', new WebAssembly.Module(BINARY));
    await expect(withCompiledRuntime('/wasm/a.wasm', () => loaderCreates())).resolves.toBeInstanceOf(
      WebAssembly.Instance,
    );
    expect(fetched).toEqual([]);
  });

  it('runs creations one after another, each with its own hook', async () => {
    serve([]);
    const order: string[] = [];
    const create = (name: string) => async () => {
      order.push(`${name} starts`);
      await loaderCreates();
      await new Promise((resolve) => setTimeout(resolve, 5));
      order.push(`${name} ends`);
    };
    await Promise.all([
      withCompiledRuntime('/wasm/a.wasm', create('face')),
      withCompiledRuntime('/wasm/a.wasm', create('hand')),
    ]);
    expect(order).toEqual(['face starts', 'face ends', 'hand starts', 'hand ends']);
  });

  it('compiles from the bytes when the server does not name the type', async () => {
    const fetched = serve(['octet', 'octet']);
    await expect(withCompiledRuntime('/wasm/a.wasm', () => loaderCreates())).resolves.toBeInstanceOf(
      WebAssembly.Instance,
    );
    expect(fetched).toHaveLength(2);
  });

  it('fails the creation when the binary is missing, and tries again next time', async () => {
    serve([404, 404]);
    await expect(withCompiledRuntime('/wasm/a.wasm', () => loaderCreates())).rejects.toThrow('answered 404');
    await expect(withCompiledRuntime('/wasm/a.wasm', () => loaderCreates())).resolves.toBeInstanceOf(
      WebAssembly.Instance,
    );
  });

  it('fails the creation instead of waiting for ever when the instance cannot be made', async () => {
    serve([]);
    await expect(withCompiledRuntime('/wasm/a.wasm', () => loaderCreates({}))).rejects.toThrow();
    expect((globalThis as Scope).Module).toBeUndefined();
  });

  describe('a runtime that traps as it starts', () => {
    /** WebKit's trap in the runtime's static constructors, as the page saw it. */
    const startTrap = () =>
      new WebAssembly.RuntimeError(`Out of bounds memory access (evaluating 'wasmExports["kd"]()')`);

    /** A creation that instantiates through the hook, then fails with the next of `failures`. */
    function creation(failures: Array<() => unknown>) {
      const modules: WebAssembly.Module[] = [];
      const create = async () => {
        const hook = (globalThis as Scope).Module?.instantiateWasm;
        if (!hook) throw new Error('no hook');
        const instance = await new Promise<WebAssembly.Instance>((resolve) =>
          hook(IMPORTS, (made, module) => {
            modules.push(module);
            resolve(made);
          }),
        );
        const failure = failures.shift();
        if (failure) throw failure();
        return instance;
      };
      return { create, modules };
    }

    it('is made once more from the binary compiled afresh, and that module serves the next creations', async () => {
      const fetched = serve(['wasm', 'wasm']);
      const { create, modules } = creation([startTrap]);
      await expect(withCompiledRuntime('/wasm/a.wasm', create)).resolves.toBeInstanceOf(WebAssembly.Instance);
      expect(fetched).toEqual(['/wasm/a.wasm', '/wasm/a.wasm']);
      expect(modules[1]).not.toBe(modules[0]);
      await withCompiledRuntime('/wasm/a.wasm', creation([]).create);
      expect(fetched).toHaveLength(2);
      expect((globalThis as Scope).Module).toBeUndefined();
    });

    it('recompiles a module the page handed over when it traps', async () => {
      const fetched = serve(['wasm']);
      vi.stubGlobal('location', { href: 'http://page/index.html' });
      const handed = new WebAssembly.Module(BINARY);
      adoptCompiledRuntime('http://page/wasm/a.wasm', handed);
      const { create, modules } = creation([startTrap]);
      await expect(withCompiledRuntime('/wasm/a.wasm', create)).resolves.toBeInstanceOf(WebAssembly.Instance);
      expect(modules[0]).toBe(handed);
      expect(modules[1]).not.toBe(handed);
      expect(fetched).toEqual(['/wasm/a.wasm']);
    });

    it('fails with the second trap when the fresh runtime traps too, after exactly two tries', async () => {
      serve(['wasm', 'wasm', 'wasm']);
      const second = startTrap();
      const { create, modules } = creation([startTrap, () => second, startTrap]);
      await expect(withCompiledRuntime('/wasm/a.wasm', create)).rejects.toBe(second);
      expect(modules).toHaveLength(2);
      expect((globalThis as Scope).Module).toBeUndefined();
    });

    it.each([
      ['another trap', () => new WebAssembly.RuntimeError('unreachable')],
      ['the same words from elsewhere', () => new Error('Out of bounds memory access')],
      ['a failed model', () => new TypeError('Failed to fetch')],
    ])('is not made again for %s', async (_name, failure) => {
      serve(['wasm', 'wasm']);
      const { create, modules } = creation([failure]);
      await expect(withCompiledRuntime('/wasm/a.wasm', create)).rejects.toThrow();
      expect(modules).toHaveLength(1);
    });
  });
});

describe('isRuntimeStartTrap', () => {
  it.each([
    [new WebAssembly.RuntimeError(`Out of bounds memory access (evaluating 'wasmExports["kd"]()')`), true],
    [new WebAssembly.RuntimeError('Out of bounds memory access'), true],
    // A trap that crossed from a worker keeps its name and message only.
    [{ name: 'RuntimeError', message: 'Out of bounds memory access' }, true],
    [new WebAssembly.RuntimeError('Unreachable code should not be executed'), false],
    [new Error('Out of bounds memory access'), false],
    [new RangeError('WebAssembly.Memory(): could not allocate memory'), false],
    ['Out of bounds memory access', false],
    [null, false],
  ])('%s: %s', (thrown, expected) => {
    expect(isRuntimeStartTrap(thrown)).toBe(expected);
  });
});
