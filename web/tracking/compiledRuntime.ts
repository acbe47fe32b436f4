/**
 * The vision runtime's WebAssembly, compiled once per page (or worker) and instantiated for every
 * landmarker. Left to itself, the runtime's loader fetches and compiles its binary for each
 * landmarker it creates: two compilations per tracking session, and again for every session. A
 * compiled module is shared by all its instances (one copy of the code, not one per landmarker);
 * each instance still has its own memory, released with it.
 *
 * The loader's own hook for this is the `instantiateWasm` function of the `Module` object that
 * MediaPipe takes from the global scope while it creates a landmarker (and clears afterwards).
 */

type Imports = WebAssembly.Imports;
type ReceiveInstance = (instance: WebAssembly.Instance, module: WebAssembly.Module) => void;

interface LoaderScope {
  Module?: { instantiateWasm?: (imports: Imports, receive: ReceiveInstance) => object };
}

const compiled = new Map<string, Promise<WebAssembly.Module>>();

async function compile(binaryUrl: string): Promise<WebAssembly.Module> {
  const response = fetch(binaryUrl, { credentials: 'same-origin' });
  try {
    return await WebAssembly.compileStreaming(response);
  } catch {
    // A server that does not call it application/wasm, or a browser without streaming compilation.
    const answer = await fetch(binaryUrl, { credentials: 'same-origin' });
    if (!answer.ok) throw new Error(`The vision runtime ${binaryUrl} answered ${answer.status}.`);
    return WebAssembly.compile(await answer.arrayBuffer());
  }
}

/** Runtimes are known by their full location: the page names them relative, its workers in full. */
function keyOf(binaryUrl: string): string {
  try {
    return new URL(binaryUrl, globalThis.location?.href).href;
  } catch {
    // An address the page cannot resolve is its own key.
    return binaryUrl;
  }
}

/** The compiled runtime at this location; a failed compilation is tried again next time. */
export function compiledRuntime(binaryUrl: string): Promise<WebAssembly.Module> {
  const key = keyOf(binaryUrl);
  let module = compiled.get(key);
  if (!module) {
    module = compile(binaryUrl);
    compiled.set(key, module);
    // A failed compile is forgotten so the next load tries again; its caller sees the failure.
    module.catch(() => compiled.delete(key));
  }
  return module;
}

/**
 * Takes a runtime compiled elsewhere (the page hands its module to a worker): its instances share
 * the code, and what the engine has already optimised, with the page's.
 */
export function adoptCompiledRuntime(binaryUrl: string, module: WebAssembly.Module): void {
  compiled.set(keyOf(binaryUrl), Promise.resolve(module));
}

/** Forgets the compiled runtimes (their code goes once no landmarker uses it). */
export function forgetCompiledRuntimes(): void {
  compiled.clear();
}

/**
 * True for the trap WebKit's engine (JavaScriptCore, WebKitGTK 2.50) has been seen to raise now and
 * then on a loaded machine in the runtime's static constructors, the first code an instance runs:
 * "Out of bounds memory access", while the same start made again on a quiet machine loads. A trap
 * that crossed from a worker keeps only its name and message, so those are what is read.
 */
export function isRuntimeStartTrap(thrown: unknown): boolean {
  const error = thrown as { name?: unknown; message?: unknown } | null;
  return (
    typeof error?.message === 'string' &&
    (thrown instanceof WebAssembly.RuntimeError || error.name === 'RuntimeError') &&
    /^Out of bounds memory access\b/.test(error.message)
  );
}

/** One creation with the runtime instantiated from `module` through the loader's hook. */
async function createWith<T>(module: WebAssembly.Module, create: () => Promise<T>): Promise<T> {
  const scope = globalThis as LoaderScope;
  let instantiationFailed!: (reason: unknown) => void;
  const failure = new Promise<never>((_resolve, reject) => (instantiationFailed = reject));
  const hook = {
    instantiateWasm(imports: Imports, receive: ReceiveInstance): object {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), instantiationFailed);
      // The exports arrive through `receive`.
      return {};
    },
  };
  scope.Module = hook;
  try {
    return await Promise.race([create(), failure]);
  } finally {
    if (scope.Module === hook) scope.Module = undefined;
  }
}

/**
 * Runs `create` (one MediaPipe landmarker creation) with the runtime instantiated from the
 * compiled module. Creations run one after another: the loader reads the hook from the global
 * scope. A creation whose runtime traps as it starts (`isRuntimeStartTrap`) is made once more,
 * from the binary compiled afresh; if that one fails too, its failure is the creation's.
 */
let queue: Promise<unknown> = Promise.resolve();

export function withCompiledRuntime<T>(binaryUrl: string, create: () => Promise<T>): Promise<T> {
  const run = queue.then(async () => {
    try {
      return await createWith(await compiledRuntime(binaryUrl), create);
    } catch (thrown) {
      if (!isRuntimeStartTrap(thrown)) throw thrown;
      // The module that trapped (compiled here or adopted from the page) is not used again.
      compiled.delete(keyOf(binaryUrl));
      return createWith(await compiledRuntime(binaryUrl), create);
    }
  });
  // The next compile waits for this one, not for its outcome; the caller sees the failure.
  queue = run.catch(() => undefined);
  return run;
}
