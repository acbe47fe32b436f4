/** A scripted `fetch` that records every request, for tests of the service client. */

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
  cache: RequestCache | undefined;
}

type Answer = Response | Error | (() => Response);

export class FakeFetch {
  readonly requests: RecordedRequest[] = [];
  private readonly answers: Answer[] = [];

  /** Queues an answer: a JSON value, a raw text body, or a network failure. */
  answerJson(status: number, body: unknown): this {
    this.answers.push(() => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } }));
    return this;
  }

  answerText(status: number, body: string | null): this {
    this.answers.push(() => new Response(body, { status }));
    return this;
  }

  failWith(error: Error): this {
    this.answers.push(error);
    return this;
  }

  fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, key) => (headers[key] = value));
    this.requests.push({
      url: String(input),
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? init.body : undefined,
      cache: init.cache,
    });
    const answer = this.answers.shift();
    if (answer === undefined) throw new Error('FakeFetch: no answer queued');
    if (answer instanceof Error) throw answer;
    return typeof answer === 'function' ? answer() : answer;
  };
}
