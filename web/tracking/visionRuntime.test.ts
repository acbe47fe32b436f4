import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FaceLandmarkerOptions, LandmarkerDelegate } from './visionRuntime';

const createFromOptions = vi.fn(async () => ({ detectForVideo: vi.fn(), close: vi.fn() }));
vi.mock('@mediapipe/tasks-vision', () => ({
  FaceLandmarker: { createFromOptions },
  HandLandmarker: { createFromOptions },
  FilesetResolver: { forVisionTasks: vi.fn() },
}));
vi.mock('./compiledRuntime', () => ({
  withCompiledRuntime: (_url: string, create: () => Promise<unknown>) => create(),
}));

/** A document whose WebGL names its renderer `unmasked` (WebKitGTK always says "Apple GPU"). */
function pageWithWebGl(unmasked: string) {
  const gl = {
    getExtension: (name: string) =>
      name === 'WEBGL_debug_renderer_info' ? { UNMASKED_RENDERER_WEBGL: 0x9246 } : { loseContext: () => undefined },
    getParameter: () => unmasked,
  };
  vi.stubGlobal('document', { createElement: () => ({ getContext: () => gl }) });
}

function options(delegate: LandmarkerDelegate): FaceLandmarkerOptions {
  return {
    baseOptions: { modelAssetPath: '/models/face.task', delegate },
    runningMode: 'VIDEO',
    numFaces: 1,
    outputFaceBlendshapes: true,
    outputFacialTransformationMatrixes: true,
    minFaceDetectionConfidence: 0.5,
    minFacePresenceConfidence: 0.5,
    minTrackingConfidence: 0.5,
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
  createFromOptions.mockClear();
});

describe('the GPU delegate on a software rasteriser', () => {
  const cases: Array<{ host: string | undefined; page: string; delegate: LandmarkerDelegate; refused: boolean }> = [
    // WebKitGTK masks the page's renderer: only the host's name can tell.
    { host: 'llvmpipe (LLVM 15.0.6, 256 bits)', page: 'Apple GPU', delegate: 'GPU', refused: true },
    { host: 'softpipe', page: 'Apple GPU', delegate: 'GPU', refused: true },
    { host: 'SwiftShader Device (Subzero)', page: 'Apple GPU', delegate: 'GPU', refused: true },
    { host: 'Mesa Intel(R) UHD Graphics 620 (KBL GT2)', page: 'Apple GPU', delegate: 'GPU', refused: false },
    // A hardware driver built on LLVM is no software rasteriser.
    {
      host: 'AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)',
      page: 'Apple GPU',
      delegate: 'GPU',
      refused: false,
    },
    { host: undefined, page: 'Apple GPU', delegate: 'GPU', refused: false },
    { host: '', page: 'Apple GPU', delegate: 'GPU', refused: false },
    // A browser that shows the real name is judged by it.
    { host: undefined, page: 'llvmpipe (LLVM 15.0.6, 256 bits)', delegate: 'GPU', refused: true },
    // The CPU delegate runs wherever.
    { host: 'llvmpipe (LLVM 15.0.6, 256 bits)', page: 'Apple GPU', delegate: 'CPU', refused: false },
  ];

  it.each(cases)(
    'host $host, page $page, $delegate delegate: refused $refused',
    async ({ host, page, delegate, refused }) => {
      pageWithWebGl(page);
      if (host !== undefined) vi.stubGlobal('__wrenlowGlRenderer', host);
      const { mediaPipeVision } = await import('./visionRuntime');
      const fileset = { wasmLoaderPath: '/wasm/loader.js', wasmBinaryPath: '/wasm/binary.wasm' };

      const created = mediaPipeVision.createFaceLandmarker(fileset, options(delegate));

      if (refused) {
        await expect(created).rejects.toThrow(/software rasteriser/);
        expect(createFromOptions).not.toHaveBeenCalled();
      } else {
        await expect(created).resolves.toBeDefined();
        expect(createFromOptions).toHaveBeenCalledTimes(1);
      }
    },
  );
});

describe('a model handed over as bytes', () => {
  /** MediaPipe fetches its model's path once its runtime is there; this one also fetches another file. */
  function fetchingLandmarker(seen: { model?: string; other?: string; options?: unknown }) {
    createFromOptions.mockImplementationOnce((async (_fileset: unknown, given: FaceLandmarkerOptions) => {
      seen.options = given.baseOptions;
      const model = await fetch(given.baseOptions.modelAssetPath);
      if (!model.ok) throw new Error('not ok');
      seen.model = new TextDecoder().decode(await model.arrayBuffer());
      seen.other = await (await fetch('/wasm/other.data')).text();
      return { detectForVideo: vi.fn(), close: vi.fn() };
    }) as never);
  }

  it("answers MediaPipe's fetch of the model with them, passes other fetches on, and gives fetch back", async () => {
    pageWithWebGl('Apple GPU');
    const pageFetch = vi.fn(
      async (input: RequestInfo | URL) =>
        new Response(`served ${input instanceof Request ? input.url : String(input)}`),
    );
    vi.stubGlobal('fetch', pageFetch);
    const { mediaPipeVision } = await import('./visionRuntime');
    const seen: { model?: string; other?: string; options?: unknown } = {};
    fetchingLandmarker(seen);
    const bytes = Promise.resolve(new TextEncoder().encode('the face model'));

    await mediaPipeVision.createFaceLandmarker(
      { wasmLoaderPath: 'l.js', wasmBinaryPath: 'b.wasm' },
      {
        ...options('CPU'),
        baseOptions: { modelAssetPath: '/models/face.task', delegate: 'CPU', modelBytes: bytes },
      },
    );

    expect(seen).toEqual({
      model: 'the face model',
      other: 'served /wasm/other.data',
      options: { modelAssetPath: '/models/face.task', delegate: 'CPU' },
    });
    expect(pageFetch.mock.calls.map(([input]) => (input instanceof Request ? input.url : String(input)))).toEqual([
      '/wasm/other.data',
    ]);
    expect(globalThis.fetch).toBe(pageFetch);
  });

  it("fails the creation with the bytes' failure, and gives fetch back", async () => {
    pageWithWebGl('Apple GPU');
    const pageFetch = vi.fn(async () => new Response('never'));
    vi.stubGlobal('fetch', pageFetch);
    const { mediaPipeVision } = await import('./visionRuntime');
    fetchingLandmarker({});
    const failure = new Error('Failed to fetch model: /models/face.task (404)');

    const created = mediaPipeVision.createFaceLandmarker(
      { wasmLoaderPath: 'l.js', wasmBinaryPath: 'b.wasm' },
      {
        ...options('CPU'),
        baseOptions: { modelAssetPath: '/models/face.task', delegate: 'CPU', modelBytes: Promise.reject(failure) },
      },
    );

    await expect(created).rejects.toBe(failure);
    expect(pageFetch).not.toHaveBeenCalled();
    expect(globalThis.fetch).toBe(pageFetch);
  });
});
