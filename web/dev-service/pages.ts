/**
 * The browser pages of the stand-in: the approval page pairing opens, and placeholders for the
 * service pages the program links to that the stand-in does not offer. Showing a page changes
 * nothing; only the approval form's post, carrying the token its page was given, approves the
 * pairing that page named.
 */
import type { AccountState } from './accountState';
import type { ApprovalTokens } from './approvalTokens';
import { escapeHtml, servicePage } from './pageLayout';
import { PAIRING_FIELDS, pairingRequestOf } from './pairingRequest';

export const PLACEHOLDER_PAGES = new Set(['/support', '/terms', '/terms/accept']);

function page(title: string, body: string, eyebrow = 'Wrenlow desktop'): string {
  return servicePage({ title, eyebrow, body });
}

export type PageResult = { status: number; html: string };

const startAgain = '<p>Start connecting again from Wrenlow desktop.</p>';

/** GET /extension/connect: shows the request of its link and offers to approve it. */
export function connectPage(state: AccountState, query: URLSearchParams, tokens: ApprovalTokens): PageResult {
  const parsed = pairingRequestOf(query);
  if (!parsed.ok) {
    return {
      status: 400,
      html: page('Pairing link is incomplete', `<p>${escapeHtml(parsed.problem)}</p>${startAgain}`),
    };
  }
  const pairing = parsed.request;
  const who = state.account.email ?? state.account.name ?? 'this account';
  const switching =
    query.get('switchAccount') === '1'
      ? '<p class="notice">You asked to switch accounts: this computer will use this account from now on.</p>'
      : '';
  const version = pairing.appVersion === '' ? '' : `, version ${escapeHtml(pairing.appVersion)}`;
  const fields = PAIRING_FIELDS.map(
    (name) => `<input type="hidden" name="${name}" value="${escapeHtml(pairing[name])}">`,
  ).join('');
  return {
    status: 200,
    html: page(
      'Connect Wrenlow desktop',
      `<p>A computer asks to use your Control Sets and calibrations as <strong>${escapeHtml(who)}</strong>.</p>` +
        `<div class="computer"><strong>${escapeHtml(pairing.deviceName)}</strong>` +
        `<span class="muted">${escapeHtml(pairing.devicePlatform)}${version}</span></div>${switching}` +
        '<ol class="steps"><li>Approve it here if it is the computer in front of you.</li>' +
        '<li>Go back to Wrenlow desktop: it connects by itself within a few seconds.</li></ol>' +
        `<form method="post" action="/extension/connect/approve">${fields}` +
        `<input type="hidden" name="approvalToken" value="${escapeHtml(tokens.issue(pairing))}">` +
        `<span class="button-row"><button type="submit" class="primary">Approve this computer</button></span></form>` +
        '<p class="muted">Not you, or not this computer? Close this page: nothing is connected without approval.</p>',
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
      html: page(
        'Pairing not approved',
        `<p>The approval did not come from this pairing's approval page.</p>${startAgain}`,
      ),
    };
  }
  state.approvePairing(parsed.request);
  return {
    status: 200,
    html: page(
      'Computer approved',
      `<p class="notice done" role="status"><strong>${escapeHtml(parsed.request.deviceName)}</strong> may now use your account.</p>` +
        '<p>Return to Wrenlow desktop: it finishes connecting by itself and shows your account. You can close this page.</p>',
    ),
  };
}

export function placeholderPage(path: string, query: URLSearchParams): PageResult {
  const detail = query.toString() === '' ? '' : `<p><code>${escapeHtml(query.toString())}</code></p>`;
  return {
    status: 200,
    html: page(`Wrenlow ${path}`, `<p>Placeholder for the service page ${escapeHtml(path)}.</p>${detail}`),
  };
}
