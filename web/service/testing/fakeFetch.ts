/** A scripted `fetch` that records every request, for tests of the service client. */

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
  cache: RequestCache | undefined;
}

type Answer = Response | Error | ((init: RequestInit) => Response | Promise<Response>);

export class FakeFetch {
  readonly requests: RecordedRequest[] = [];
  private readonly answers: Answer[] = [];

  /** Queues an answer: a JSON value, a raw text body, or a network failure. */
  answerJson(status: number, body: unknown): this {
    this.answers.push(
      () => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } }),
    );
    return this;
  }

  answerText(status: number, body: string | null): this {
    this.answers.push(() => new Response(body, { status }));
    return this;
  }

  /** An answer made when the request arrives. */
  answerWith(answer: (init: RequestInit) => Response | Promise<Response>): this {
    this.answers.push(answer);
    return this;
  }

  /** An answer that never comes; only an abort of the request ends it (as fetch does). */
  hang(): this {
    this.answers.push(
      (init) =>
        new Promise<Response>((_, reject) =>
          init.signal?.addEventListener('abort', () =>
            reject(new DOMException('The operation was aborted.', 'AbortError')),
          ),
        ),
    );
    return this;
  }

  /** A 200 answer whose body starts and never ends. */
  hangInBody(): this {
    this.answers.push(
      () =>
        new Response(new ReadableStream({ start: (c) => c.enqueue(new TextEncoder().encode('{')) }), { status: 200 }),
    );
    return this;
  }

  /** The abort signal of each request, in order. */
  readonly signals: Array<AbortSignal | null | undefined> = [];

  failWith(error: Error): this {
    this.answers.push(error);
    return this;
  }

  fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, key) => (headers[key] = value));
    this.requests.push({
      url: input instanceof Request ? input.url : String(input),
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? init.body : undefined,
      cache: init.cache,
    });
    this.signals.push(init.signal);
    const answer = this.answers.shift();
    if (answer === undefined) throw new Error('FakeFetch: no answer queued');
    if (answer instanceof Error) throw answer;
    return typeof answer === 'function' ? answer(init) : answer;
  };
}
