/**
 * The browser pages of the stand-in: the approval page pairing opens, and plain placeholders for
 * the account pages the program links to. Showing a page changes nothing; only the approval form's
 * post, carrying the token its page was given, approves the pairing that page named.
 */
import type { AccountState } from './accountState';
import type { ApprovalTokens } from './approvalTokens';
import { PAIRING_FIELDS, pairingRequestOf } from './pairingRequest';

export const PLACEHOLDER_PAGES = new Set(['/account', '/controls', '/support', '/terms', '/terms/accept']);

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title: string, body: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>` +
    `<body><h1>${escapeHtml(title)}</h1>${body}<p><small>Local stand-in of the Wrenlow web service.</small></p></body></html>`;
}

export type PageResult = { status: number; html: string };

const startAgain = '<p>Start pairing again from the desktop app.</p>';

/** GET /extension/connect: shows the request of its link and offers to approve it. */
export function connectPage(state: AccountState, query: URLSearchParams, tokens: ApprovalTokens): PageResult {
  const parsed = pairingRequestOf(query);
  if (!parsed.ok) {
    return { status: 400, html: page('Pairing link is incomplete', `<p>${escapeHtml(parsed.problem)}</p>${startAgain}`) };
  }
  const pairing = parsed.request;
  const who = state.account.email ?? state.account.name ?? 'this account';
  const switching = query.get('switchAccount') === '1' ? '<p>You asked to switch accounts.</p>' : '';
  const fields = PAIRING_FIELDS.map((name) => `<input type="hidden" name="${name}" value="${escapeHtml(pairing[name])}">`).join('');
  return {
    status: 200,
    html: page(
      'Connect Wrenlow desktop',
      `<p>Approve <strong>${escapeHtml(pairing.deviceName)}</strong> (${escapeHtml(pairing.devicePlatform)}, ` +
        `version ${escapeHtml(pairing.appVersion)}) for ${escapeHtml(who)}?</p>${switching}` +
        `<form method="post" action="/extension/connect/approve">${fields}` +
        `<input type="hidden" name="approvalToken" value="${escapeHtml(tokens.issue(pairing))}">` +
        `<button type="submit">Approve this computer</button></form>`,
    ),
  };
}

/** POST /extension/connect/approve (the form of the page above): approves the pairing it names. */
export function approvePage(state: AccountState, formBody: string, tokens: ApprovalTokens): PageResult {
  const form = new URLSearchParams(formBody);
  const parsed = pairingRequestOf(form);
  if (!parsed.ok) {
    return { status: 400, html: page('Pairing not approved', `<p>${escapeHtml(parsed.problem)}</p>${startAgain}`) };
  }
  const check = tokens.check(parsed.request, form.get('approvalToken') ?? '');
  if (check === 'expired') {
    return { status: 403, html: page('Pairing not approved', `<p>This approval page has expired.</p>${startAgain}`) };
  }
  if (check === 'invalid') {
    return {
      status: 403,
      html: page('Pairing not approved', `<p>The approval did not come from this pairing's approval page.</p>${startAgain}`),
    };
  }
  state.approvePairing(parsed.request);
  return { status: 200, html: page('Computer approved', '<p>You can return to Wrenlow desktop now.</p>') };
}

export function placeholderPage(path: string, query: URLSearchParams): PageResult {
  const detail = query.toString() === '' ? '' : `<p><code>${escapeHtml(query.toString())}</code></p>`;
  return { status: 200, html: page(`Wrenlow ${path}`, `<p>Placeholder for the service page ${escapeHtml(path)}.</p>${detail}`) };
}
