/**
 * The browser pages of the stand-in: the approval page pairing opens, and plain placeholders for
 * the account pages the program links to.
 */
import type { AccountState } from './accountState';

export const PLACEHOLDER_PAGES = new Set(['/account', '/controls', '/support', '/terms', '/terms/accept']);

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title: string, body: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>` +
    `<body><h1>${escapeHtml(title)}</h1>${body}<p><small>Local stand-in of the Wrenlow web service.</small></p></body></html>`;
}

export type PageResult = { status: number; html: string };

const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;

/** GET /extension/connect: records the pairing and offers to approve it. */
export function connectPage(state: AccountState, query: URLSearchParams): PageResult {
  const pairingId = query.get('pairingId') ?? '';
  const challenge = query.get('challenge') ?? '';
  if (pairingId === '' || !CHALLENGE.test(challenge)) {
    return { status: 400, html: page('Pairing link is incomplete', '<p>Start pairing again from the desktop app.</p>') };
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
  const switching = query.get('switchAccount') === '1' ? '<p>You asked to switch accounts.</p>' : '';
  return {
    status: 200,
    html: page(
      'Connect Wrenlow desktop',
      `<p>Approve <strong>${escapeHtml(pairing.deviceName)}</strong> (${escapeHtml(pairing.devicePlatform)}, ` +
        `version ${escapeHtml(pairing.appVersion)}) for ${escapeHtml(who)}?</p>${switching}` +
        `<form method="post" action="/extension/connect/approve">` +
        `<input type="hidden" name="pairingId" value="${escapeHtml(pairingId)}">` +
        `<button type="submit">Approve this computer</button></form>`,
    ),
  };
}

/** POST /extension/connect/approve (a form post from the page above). */
export function approvePage(state: AccountState, formBody: string): PageResult {
  const pairingId = new URLSearchParams(formBody).get('pairingId') ?? '';
  if (!state.approvePairing(pairingId)) {
    return { status: 404, html: page('Pairing not found', '<p>Start pairing again from the desktop app.</p>') };
  }
  return { status: 200, html: page('Computer approved', '<p>You can return to Wrenlow desktop now.</p>') };
}

export function placeholderPage(path: string, query: URLSearchParams): PageResult {
  const detail = query.toString() === '' ? '' : `<p><code>${escapeHtml(query.toString())}</code></p>`;
  return { status: 200, html: page(`Wrenlow ${path}`, `<p>Placeholder for the service page ${escapeHtml(path)}.</p>${detail}`) };
}
