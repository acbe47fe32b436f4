/**
 * The frame every browser page of the stand-in shares: its style sheet, the top bar with the
 * account's pages, and the headers that keep a page of another site from framing or restyling
 * it. Page modules render their body and hand it to `servicePage`.
 */
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Answer } from './answers';

export const STYLE_SHEET_PATH = '/assets/service.css';
const STYLE_SHEET = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'service.css'), 'utf8');

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export type PageSection = 'controls' | 'account' | undefined;

export interface PageContent {
  title: string;
  /** The small blue line above the title. */
  eyebrow?: string;
  /** Already escaped markup. */
  body: string;
  /** Which link of the top bar is the current page; pairing pages show none. */
  section?: PageSection;
  /** A wider card, for the Control Set pages. */
  wide?: boolean;
}

function topBar(section: PageSection): string {
  const link = (href: string, text: string, name: PageSection) =>
    `<a href="${href}"${section === name ? ' aria-current="page"' : ''}>${text}</a>`;
  const nav =
    section === undefined
      ? ''
      : `<nav>${link('/controls', 'Control Sets', 'controls')}${link('/account', 'Account', 'account')}</nav>`;
  return `<header class="service-top"><span class="brand">Wrenlow</span>${nav}</header>`;
}

export function servicePage(content: PageContent): string {
  const eyebrow = content.eyebrow ? `<p class="eyebrow">${escapeHtml(content.eyebrow)}</p>` : '';
  return (
    `<!doctype html><html lang="en"><head><meta charset="utf-8">` +
    `<meta name="viewport" content="width=device-width, initial-scale=1">` +
    `<title>${escapeHtml(content.title)} · Wrenlow</title>` +
    `<link rel="stylesheet" href="${STYLE_SHEET_PATH}"></head>` +
    `<body>${topBar(content.section)}<main class="card${content.wide ? ' wide' : ''}">${eyebrow}` +
    `<h1>${escapeHtml(content.title)}</h1>${content.body}</main>` +
    `<footer class="service-foot">Local stand-in of the Wrenlow web service.</footer></body></html>`
  );
}

/**
 * Headers of every page: no scripts at all, styles and form posts only from this origin, never
 * inside a frame, and never kept by a cache (pages carry form tokens).
 */
export const PAGE_HEADERS: Readonly<Record<string, string>> = {
  'content-type': 'text/html; charset=utf-8',
  'content-security-policy':
    "default-src 'none'; style-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'",
  'x-frame-options': 'DENY',
  'x-content-type-options': 'nosniff',
  'referrer-policy': 'same-origin',
  'cache-control': 'no-store',
};

export function pageAnswer(status: number, content: PageContent): Answer {
  return { status, text: servicePage(content), headers: { ...PAGE_HEADERS } };
}

/** After a change, the browser is sent on to a page it may reload without repeating the change. */
export function seeOther(location: string): Answer {
  return { status: 303, text: '', headers: { location, 'cache-control': 'no-store' } };
}

export function styleSheetAnswer(): Answer {
  return {
    status: 200,
    text: STYLE_SHEET,
    headers: {
      'content-type': 'text/css; charset=utf-8',
      'x-content-type-options': 'nosniff',
      'cache-control': 'no-cache',
    },
  };
}
