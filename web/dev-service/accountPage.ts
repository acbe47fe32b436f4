/**
 * The account page: who is signed in and the computers paired with the account, each of which
 * can be removed. Removing asks first (a page of its own, so a link alone changes nothing) and
 * then signs that computer out: its token stops working and it asks to connect again.
 */
import type { AccountState, Device } from './accountState';
import type { Answer } from './answers';
import type { FormTokens } from './formGuard';
import { escapeHtml, pageAnswer, seeOther } from './pageLayout';

export const ACCOUNT_TOKEN_PURPOSE = 'account';

function computerLine(device: Device): string {
  const details = [device.platform, device.appVersion === '' ? '' : `version ${device.appVersion}`].filter(
    (t) => t !== '',
  );
  return `<span class="what"><strong>${escapeHtml(device.name)}</strong><span class="muted">${escapeHtml(details.join(' · '))}</span></span>`;
}

function removalForm(device: Device, token: string): string {
  return (
    '<form method="post" action="/account/computers/remove" class="button-row">' +
    `<input type="hidden" name="token" value="${escapeHtml(token)}">` +
    `<input type="hidden" name="device" value="${escapeHtml(device.id)}">` +
    `<button type="submit" class="danger">Remove ${escapeHtml(device.name)}</button>` +
    '<a href="/account">Keep it</a></form>'
  );
}

/** GET /account, and GET /account?remove={device id} to confirm a removal. */
export function accountPage(state: AccountState, query: URLSearchParams, tokens: FormTokens, notice = ''): Answer {
  const who = [state.account.name, state.account.email].filter((t): t is string => typeof t === 'string' && t !== '');
  const devices = [...state.devices.values()];
  const confirming = state.devices.get(query.get('remove') ?? '');
  const done =
    query.get('removed') === '1'
      ? '<p class="notice done" role="status">The computer was removed. Wrenlow on it is signed out and asks to connect again.</p>'
      : '';
  const confirm = confirming
    ? `<div class="notice" role="alert"><p>Remove <strong>${escapeHtml(confirming.name)}</strong> from this account? ` +
      'Wrenlow on that computer stops working with your Control Sets until it is connected again.</p>' +
      `${removalForm(confirming, tokens.issue(ACCOUNT_TOKEN_PURPOSE))}</div>`
    : '';
  const rows = devices
    .map(
      (device) =>
        `<li class="row">${computerLine(device)}` +
        `<a class="secondary small" href="/account?remove=${encodeURIComponent(device.id)}" aria-label="Remove ${escapeHtml(device.name)}">Remove</a></li>`,
    )
    .join('');
  return pageAnswer(200, {
    title: 'Account',
    eyebrow: 'Wrenlow',
    section: 'account',
    body:
      `${notice}${done}<div class="computer"><strong>${escapeHtml(who[0] ?? 'Your account')}</strong>` +
      `${who[1] ? `<span class="muted">${escapeHtml(who[1])}</span>` : ''}</div>` +
      `<h2>Paired computers</h2>${confirm}` +
      (rows === ''
        ? '<p class="muted">No computer is paired yet. Connect one from Wrenlow desktop.</p>'
        : `<ul class="rows">${rows}</ul>`),
  });
}

/** POST /account/computers/remove, from a page whose origin has been checked. */
export function removeComputer(state: AccountState, form: URLSearchParams, tokens: FormTokens): Answer {
  const deviceId = (form.get('device') ?? '').slice(0, 200);
  const device = state.devices.get(deviceId);
  if (!tokens.isValid(form.get('token'), ACCOUNT_TOKEN_PURPOSE)) {
    const retry = device ? `?remove=${encodeURIComponent(device.id)}` : '';
    const page = accountPage(
      state,
      new URLSearchParams(retry),
      tokens,
      '<p class="notice error" role="alert">This page had expired, so nothing was removed. Confirm again below.</p>',
    );
    return { ...page, status: 403 };
  }
  if (!state.removeDevice(deviceId)) {
    const page = accountPage(
      state,
      new URLSearchParams(),
      tokens,
      '<p class="notice error" role="alert">That computer is not paired with this account any more.</p>',
    );
    return { ...page, status: 404 };
  }
  return seeOther('/account?removed=1');
}
