/** What an endpoint answers: a status, an optional JSON value or raw text, extra headers. */

export interface Answer {
  status: number;
  /** A JSON value sent as the body. */
  json?: unknown;
  /** A raw body (for example an HTML error page); wins over `json`. */
  text?: string;
  headers?: Record<string, string>;
}

/** A canned answer a test or developer puts in front of an endpoint. */
export interface ScriptedAnswer extends Answer {
  /** How many requests it answers; 1 unless given. */
  times?: number;
  /** Answers every request until the scripts are cleared. */
  persist?: boolean;
  /** Never answers: the request stays open until the client gives up or the stand-in closes. */
  hang?: boolean;
}

export const noContent = (): Answer => ({ status: 204 });
export const json = (status: number, body: unknown): Answer => ({ status, json: body });
export const failure = (status: number, error: string): Answer => ({ status, json: { error } });
