import { afterEach, describe, expect, it, vi } from 'vitest';
import { adoptCompiledRuntime, forgetCompiledRuntimes, withCompiledRuntime } from './compiledRuntime';

/** The smallest module that needs an import: (import "a" "f" (func)). */
const BINARY = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 2, 7, 1, 1, 97, 1, 102, 0, 0]);
const IMPORTS = { a: { f: () => undefined } };

type Scope = {
  Module?: { instantiateWasm?: (imports: object, receive: (instance: WebAssembly.Instance) => void) => object };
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
});
