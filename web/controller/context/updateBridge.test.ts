import { beforeAll, describe, expect, it } from 'vitest';

import { installFakeHost, type FakeHost } from '../../shell/testing/fakeHost';
import { checkForUpdate, installUpdate } from './updateBridge';
import type { DownloadEvent } from './nativeTypes';

describe('update commands through the host bridge', () => {
  let host: FakeHost;
  beforeAll(() => {
    host = installFakeHost('main');
  });

  it('checks with no arguments and passes the summary, null or the plain failure text on', async () => {
    host.clear();
    host.answer = () => ({ ok: true, value: { version: '1.0.10', currentVersion: '1.0.9' } });
    await expect(checkForUpdate()).resolves.toEqual({ version: '1.0.10', currentVersion: '1.0.9' });
    host.answer = () => ({ ok: true, value: null });
    await expect(checkForUpdate()).resolves.toBeNull();
    host.answer = () => ({ ok: false, error: 'UPDATER_NOT_CONFIGURED' });
    await expect(checkForUpdate()).rejects.toBe('UPDATER_NOT_CONFIGURED');
    expect(host.calls).toEqual(Array(3).fill({ cmd: 'check_for_update', args: {} }));
  });

  it('installs with a channel under onEvent and closes it once the command has answered', async () => {
    host.clear();
    const received: DownloadEvent[] = [];
    let channelId = -1;
    host.answer = (_cmd, args) => {
      channelId = (args.onEvent as { __wrenlowChannel: number }).__wrenlowChannel;
      return { ok: true, value: null };
    };
    await installUpdate((m) => received.push(m));
    expect(channelId).toBeGreaterThanOrEqual(0);
    expect(host.calls).toEqual([{ cmd: 'install_update', args: { onEvent: { __wrenlowChannel: channelId } } }]);
    host.deliver({ channel: channelId, message: { event: 'Finished' } });
    expect(received).toEqual([]);
  });

  it('hands every message that arrives before the answer to the handler, and rejects with the text', async () => {
    host.clear();
    const received: DownloadEvent[] = [];
    host.answer = (_cmd, args) => {
      const id = (args.onEvent as { __wrenlowChannel: number }).__wrenlowChannel;
      host.deliver({ channel: id, message: { event: 'Started', data: { contentLength: 3 } } });
      host.deliver({ channel: id, message: { event: 'Progress', data: { chunkLength: 3 } } });
      host.deliver({ channel: id, message: { event: 'Finished' } });
      return { ok: false, error: 'Update installation failed: the signature does not match' };
    };
    await expect(installUpdate((m) => received.push(m))).rejects.toBe(
      'Update installation failed: the signature does not match',
    );
    expect(received.map((m) => m.event)).toEqual(['Started', 'Progress', 'Finished']);
  });
});
