/**
 * The browser pages of the stand-in: the approval page pairing opens, and plain placeholders for
 * the service pages the program links to that the stand-in does not offer.
 */
import type { AccountState } from './accountState';
import { escapeHtml, servicePage } from './pageLayout';

export const PLACEHOLDER_PAGES = new Set(['/support', '/terms', '/terms/accept']);

function page(title: string, body: string, eyebrow = 'Wrenlow desktop'): string {
  return servicePage({ title, eyebrow, body });
}

export type PageResult = { status: number; html: string };

const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;

/** GET /extension/connect: records the pairing and offers to approve it. */
export function connectPage(state: AccountState, query: URLSearchParams): PageResult {
  const pairingId = query.get('pairingId') ?? '';
  const challenge = query.get('challenge') ?? '';
  if (pairingId === '' || !CHALLENGE.test(challenge)) {
    return { status: 400, html: page('Pairing link is incomplete', '<p>Start connecting again from Wrenlow desktop.</p>') };
  }
  const pairing = state.startPairing({
    pairingId,
    challenge,
    installationId: query.get('installationId') ?? '',
    deviceName: query.get('deviceName') ?? 'Desktop computer',
    appVersion: query.get('appVersion') ?? '',
    devicePlatform: query.get('devicePlatform') ?? 'LINUX',
  });
  const who = state.account.email ?? state.account.name ?? 'this account';
  const switching = query.get('switchAccount') === '1' ? '<p class="notice">You asked to switch accounts: this computer will use this account from now on.</p>' : '';
  const version = pairing.appVersion === '' ? '' : `, version ${escapeHtml(pairing.appVersion)}`;
  return {
    status: 200,
    html: page(
      'Connect Wrenlow desktop',
      `<p>A computer asks to use your Control Sets and calibrations as <strong>${escapeHtml(who)}</strong>.</p>` +
        `<div class="computer"><strong>${escapeHtml(pairing.deviceName)}</strong>` +
        `<span class="muted">${escapeHtml(pairing.devicePlatform)}${version}</span></div>${switching}` +
        '<ol class="steps"><li>Approve it here if it is the computer in front of you.</li>' +
        '<li>Go back to Wrenlow desktop: it connects by itself within a few seconds.</li></ol>' +
        `<form method="post" action="/extension/connect/approve">` +
        `<input type="hidden" name="pairingId" value="${escapeHtml(pairingId)}">` +
        `<span class="button-row"><button type="submit" class="primary">Approve this computer</button></span></form>` +
        '<p class="muted">Not you, or not this computer? Close this page: nothing is connected without approval.</p>',
    ),
  };
}

/** POST /extension/connect/approve (a form post from the page above). */
export function approvePage(state: AccountState, formBody: string): PageResult {
  const pairingId = new URLSearchParams(formBody).get('pairingId') ?? '';
  const computer = state.pairings.get(pairingId)?.deviceName ?? 'This computer';
  if (!state.approvePairing(pairingId)) {
    return { status: 404, html: page('Pairing not found', '<p>This request is no longer waiting. Start connecting again from Wrenlow desktop.</p>') };
  }
  return {
    status: 200,
    html: page(
      'Computer approved',
      `<p class="notice done" role="status"><strong>${escapeHtml(computer)}</strong> may now use your account.</p>` +
        '<p>Return to Wrenlow desktop: it finishes connecting by itself and shows your account. You can close this page.</p>',
    ),
  };
}

export function placeholderPage(path: string, query: URLSearchParams): PageResult {
  const detail = query.toString() === '' ? '' : `<p><code>${escapeHtml(query.toString())}</code></p>`;
  return { status: 200, html: page(`Wrenlow ${path}`, `<p>Placeholder for the service page ${escapeHtml(path)}.</p>${detail}`) };
}
