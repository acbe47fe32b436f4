/**
 * Both landmarkers' models, fetched when a session starts to load, the face's first and the
 * hand's right after it. Each landmarker then takes its model's bytes instead of fetching the
 * model itself once its runtime has instantiated: the fetches run beside the page's own loading
 * work instead of between its steps. One after the other, the face's bytes are there for the
 * first graph as early as they can be, and the hand's come no later than if both ran at once
 * (the host's asset scheme gives two fetches at once no more than one).
 */
export type ModelKind = 'face' | 'hand';

export type ModelFetch = (url: string, init: RequestInit) => Promise<Pick<Response, 'ok' | 'status' | 'arrayBuffer'>>;

/**
 * The model's bytes; a model that cannot be had fails with the text the runtime gives when it
 * fetches a model itself (an answer that is not OK), or with the fetch's own error.
 */
export async function fetchModel(url: string, fetch: ModelFetch): Promise<Uint8Array> {
  const response = await fetch(url, {});
  if (!response.ok) throw new Error(`Failed to fetch model: ${url} (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export class PrefetchedModels {
  private readonly pending = new Map<ModelKind, Promise<Uint8Array>>();

  constructor(urls: Readonly<Record<ModelKind, string>>, fetch: ModelFetch) {
    let before: Promise<unknown> = Promise.resolve();
    for (const kind of ['face', 'hand'] as const) {
      const bytes = before.then(() => fetchModel(urls[kind], fetch));
      // Handled here, so that a model no landmarker takes (a session closed, or failed before
      // it) ends in no unhandled rejection; the one that takes it still gets the failure.
      before = bytes.catch(() => undefined);
      this.pending.set(kind, bytes);
    }
  }

  /**
   * The model's bytes, handed out once: from then on only the landmarker being created holds
   * them, so they are freed once it has copied them in.
   */
  take(kind: ModelKind): Promise<Uint8Array> | undefined {
    const bytes = this.pending.get(kind);
    this.pending.delete(kind);
    return bytes;
  }

  /** Lets go of the models no landmarker took. */
  drop(): void {
    this.pending.clear();
  }
}
