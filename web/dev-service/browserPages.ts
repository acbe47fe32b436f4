/**
 * The pages a person opens in a browser, beside the pairing page: the Control Sets and account
 * pages and their style sheet. Views answer GET and never change anything; changes are form posts
 * that must come from these pages (formGuard.ts) before their handler runs.
 */
import type { IncomingHttpHeaders } from 'node:http';
import type { AccountState } from './accountState';
import { accountPage, removeComputer } from './accountPage';
import type { Answer } from './answers';
import { bindingEditPage, controlsListPage, submitBinding } from './controlsPage';
import { foreignPostProblem, ownOrigin, type FormTokens } from './formGuard';
import { pageAnswer, STYLE_SHEET_PATH, styleSheetAnswer } from './pageLayout';

export interface PageRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  body: string;
}

export interface PageContext {
  state: AccountState;
  tokens: FormTokens;
  /** The port the service listens on: its own origin is a loopback name with this port. */
  port: number;
}

type View = (context: PageContext, query: URLSearchParams) => Answer;
type Change = (context: PageContext, form: URLSearchParams) => Answer;

const VIEWS: Readonly<Record<string, View>> = {
  [STYLE_SHEET_PATH]: () => styleSheetAnswer(),
  '/controls': ({ state }, query) => controlsListPage(state, query),
  '/controls/binding': ({ state, tokens }, query) => bindingEditPage(state, query, tokens),
  '/account': ({ state, tokens }, query) => accountPage(state, query, tokens),
};

const CHANGES: Readonly<Record<string, Change>> = {
  '/controls/binding': ({ state, tokens }, form) => submitBinding(state, form, tokens),
  '/account/computers/remove': ({ state, tokens }, form) => removeComputer(state, form, tokens),
};

export function isBrowserPage(path: string): boolean {
  return Object.hasOwn(VIEWS, path) || Object.hasOwn(CHANGES, path);
}

function refused(status: number, title: string, text: string): Answer {
  return pageAnswer(status, { title, body: `<p>${text}</p><p><a href="/controls">Open your Control Sets</a></p>` });
}

export function answerBrowserPage(context: PageContext, request: PageRequest): Answer {
  if (ownOrigin(request.headers.host, context.port) === undefined) {
    return refused(421, 'Wrong address', 'This address is not the Wrenlow service on this computer.');
  }
  const view = Object.hasOwn(VIEWS, request.path) ? VIEWS[request.path] : undefined;
  const change = Object.hasOwn(CHANGES, request.path) ? CHANGES[request.path] : undefined;
  if ((request.method === 'GET' || request.method === 'HEAD') && view) return view(context, request.query);
  if (request.method === 'POST' && change) {
    const problem = foreignPostProblem(request.headers, context.port);
    if (problem) return refused(403, 'Not changed', problem);
    return change(context, new URLSearchParams(request.body));
  }
  const allowed = [view ? 'GET' : '', change ? 'POST' : ''].filter((m) => m !== '').join(', ');
  const page = refused(405, 'Not available', 'This page cannot be used that way.');
  return { ...page, headers: { ...page.headers, allow: allowed } };
}
