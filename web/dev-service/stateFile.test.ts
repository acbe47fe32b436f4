import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import {
  chmodSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startDevService, type DevService } from './server';
import { defaultStatePath } from './stateFile';

let folder: string;
let statePath: string;
const running: DevService[] = [];
const CONTROL_SECRET = randomBytes(32).toString('base64url');

beforeEach(() => {
  folder = mkdtempSync(join(tmpdir(), 'dev-service-state-'));
  statePath = join(folder, 'data', 'state.json');
});
afterEach(async () => {
  await Promise.all(running.splice(0).map((service) => service.close()));
  rmSync(folder, { recursive: true, force: true });
});

async function start(): Promise<DevService> {
  const service = await startDevService({ port: 0, statePath, controlSecret: CONTROL_SECRET });
  running.push(service);
  return service;
}

async function stop(service: DevService): Promise<void> {
  running.splice(running.indexOf(service), 1);
  await service.close();
}

async function call(service: DevService | string, path: string, init: RequestInit & { token?: string } = {}) {
  const base = typeof service === 'string' ? service : service.url;
  const headers = new Headers(init.headers);
  if (init.token) headers.set('authorization', `Bearer ${init.token}`);
  if (path.startsWith('/__control/')) headers.set('authorization', `Bearer ${CONTROL_SECRET}`);
  if (typeof init.body === 'string') headers.set('content-type', 'application/json');
  return fetch(`${base}${path}`, { ...init, headers });
}

const renamedSet = (name: string) =>
  JSON.stringify({
    id: 'set_flashcards',
    name,
    bindings: [],
    layouts: [],
    targetLabel: '',
    targetIdentifier: '',
    autoSwitch: false,
    custom: { kept: true },
  });

describe('the state file', () => {
  it('lives in the data folder the environment names, else under ~/.local/share', () => {
    expect(defaultStatePath({ XDG_DATA_HOME: '/data' })).toBe('/data/wrenlow-dev-service/state.json');
    expect(defaultStatePath({ XDG_DATA_HOME: 'relative' })).toMatch(
      /\/\.local\/share\/wrenlow-dev-service\/state\.json$/,
    );
    expect(defaultStatePath({})).toMatch(/\/\.local\/share\/wrenlow-dev-service\/state\.json$/);
  });

  it('keeps the device, its token, Control Set edits, calibrations and usage across a restart', async () => {
    const first = await start();
    expect(first.stateNotice).toContain('starting with the seed account');
    const token = first.issueToken('install-1');
    expect(
      (
        await call(first, '/api/controller/profiles/set_flashcards', {
          method: 'PUT',
          body: renamedSet('Edited'),
          token,
        })
      ).status,
    ).toBe(200);
    const upload = {
      cameraKey: 'cam',
      cameraLabel: 'Cam',
      facingMode: 'user',
      name: 'Desk',
      calibration: { quality: 'GOOD' },
    };
    expect(
      (await call(first, '/api/controller/calibrations', { method: 'POST', body: JSON.stringify(upload), token }))
        .status,
    ).toBe(200);
    expect(
      (
        await call(first, '/api/controller/usage', {
          method: 'POST',
          body: JSON.stringify({ sessions: 1, deviceStarts: 1 }),
          token,
        })
      ).status,
    ).toBe(204);
    await stop(first);

    const saved = readFileSync(statePath, 'utf8');
    expect(saved).not.toContain(token);
    expect(readdirSync(join(folder, 'data'))).toEqual(['state.json']);

    const second = await start();
    expect(second.stateNotice).toBe(`Account loaded from ${statePath}.`);
    const data = await (await call(second, '/api/controller/bootstrap', { token })).json();
    expect(data.profile).toMatchObject({ id: 'set_flashcards', name: 'Edited', custom: { kept: true } });
    expect(data.calibrations.map((c: { name: string }) => c.name)).toEqual(['Desk']);
    expect(data.device.id).toBe(first.state.deviceForToken(token)?.id);
    expect(second.state.usage.sessions).toBe(1);
  });

  it('keeps a pairing approved before a restart, so the program can still exchange it', async () => {
    const first = await start();
    const verifier = 'v'.repeat(43);
    const { challengeOf } = await import('./accountState');
    const query = new URLSearchParams({
      pairingId: 'pair-1',
      challenge: challengeOf(verifier),
      installationId: 'install-2',
    });
    expect((await call(first, `/extension/connect?${query}`)).status).toBe(200);
    const approval = { pairingId: 'pair-1', challenge: challengeOf(verifier), installationId: 'install-2' };
    expect((await call(first, '/__control/approve', { method: 'POST', body: JSON.stringify(approval) })).status).toBe(
      204,
    );
    await stop(first);

    const second = await start();
    const answer = await call(second, '/api/controller/pairing/exchange', {
      method: 'POST',
      body: JSON.stringify({ pairingId: 'pair-1', verifier }),
    });
    expect(answer.status).toBe(200);
    const { token } = await answer.json();
    expect((await call(second, '/api/controller/bootstrap', { token })).status).toBe(200);
  });

  it.each<[string, string | Buffer]>([
    ['text that is not JSON', '{"version": 1, "account": '],
    ['a JSON value that is no account', '[1, 2, 3]'],
    ['another version', JSON.stringify({ version: 7 })],
    [
      'a Control Set without an id',
      JSON.stringify({
        version: 1,
        account: {},
        gestures: [],
        controlSets: [{ name: 'x' }],
        calibrations: [],
        usage: { sessions: 0, deviceStarts: 0, activeSeconds: 0, gestureTriggers: 0, reports: [] },
        devices: [],
        pairings: [],
        tokenDigests: {},
      }),
    ],
    ['bytes that are not text', Buffer.from([0xff, 0xfe, 0x00, 0x7b])],
  ])('sets a damaged file (%s) aside with a message and starts from the seed account', async (_name, contents) => {
    mkdirSync(join(folder, 'data'));
    writeFileSync(statePath, contents);
    const service = await start();
    expect(service.stateNotice).toMatch(
      /^The saved account in .* could not be used: .*\. It was moved to .*; starting with the seed account\.$/,
    );
    const aside = readdirSync(join(folder, 'data')).filter((name) => name.startsWith('state.json.damaged-'));
    expect(aside).toHaveLength(1);
    expect(service.stateNotice).toContain(join(folder, 'data', aside[0]));
    expect(readFileSync(join(folder, 'data', aside[0]))).toEqual(Buffer.from(contents));
    const token = service.issueToken();
    const data = await (await call(service, '/api/controller/bootstrap', { token })).json();
    expect(data.profiles.map((set: { id: string }) => set.id)).toEqual(['set_flashcards', 'set_reading']);
    expect(JSON.parse(readFileSync(statePath, 'utf8')).version).toBe(1);
  });

  it('sets aside a state file it cannot read (a folder in its place)', async () => {
    mkdirSync(statePath, { recursive: true });
    const service = await start();
    expect(service.stateNotice).toContain('it cannot be read');
    expect(readdirSync(join(folder, 'data')).some((name) => name.startsWith('state.json.damaged-'))).toBe(true);
  });

  it('answers 500, not the answer, when the change cannot be saved', async () => {
    const service = await start();
    const token = service.issueToken();
    // The folder is taken by a file, so no state file can be written any more.
    rmSync(join(folder, 'data'), { recursive: true, force: true });
    writeFileSync(join(folder, 'data'), 'in the way');
    const answer = await call(service, '/api/controller/profiles/set_flashcards', {
      method: 'PUT',
      body: renamedSet('Lost'),
      token,
    });
    expect(answer.status).toBe(500);
    expect((await answer.json()).error).toMatch(/^The stand-in could not save its state: /);
  });

  it('undoes a change it could not save, so the next request finds the account as the file has it', async () => {
    const service = await start();
    const token = service.issueToken();
    expect(
      (
        await call(service, '/api/controller/profiles/set_flashcards', {
          method: 'PUT',
          body: renamedSet('Saved'),
          token,
        })
      ).status,
    ).toBe(200);
    const saved = readFileSync(statePath, 'utf8');
    rmSync(join(folder, 'data'), { recursive: true, force: true });
    writeFileSync(join(folder, 'data'), 'in the way');
    const failed = await call(service, '/api/controller/profiles/set_flashcards', {
      method: 'PUT',
      body: renamedSet('Lost'),
      token,
    });
    expect(failed.status).toBe(500);
    expect((await failed.json()).error).toContain('The change was not made.');
    const data = await (await call(service, '/api/controller/bootstrap', { token })).json();
    expect(data.profile.name).toBe('Saved');
    expect(JSON.parse(saved).controlSets[0].name).toBe('Saved');
  });

  it.each<[string, (path: string) => void, RegExp]>([
    ['a FIFO', (path) => execFileSync('mkfifo', [path]), /it is a FIFO, not a file/],
    ['a link to /dev/zero', (path) => symlinkSync('/dev/zero', path), /it is a symbolic link, not a file/],
    [
      'a file of 1 GB',
      (path) => (writeFileSync(path, '{'), truncateSync(path, 1024 ** 3)),
      /it is larger than 33554432 bytes \(1073741824 bytes\)/,
    ],
  ])("sets %s in the state file's place aside unread, and starts", async (_name, make, reason) => {
    mkdirSync(join(folder, 'data'));
    make(statePath);
    const service = await start();
    expect(service.stateNotice).toMatch(reason);
    const aside = readdirSync(join(folder, 'data')).filter((name) => name.startsWith('state.json.damaged-'));
    expect(aside).toHaveLength(1);
    expect(process.memoryUsage().rss).toBeLessThan(1024 ** 3);
    const token = service.issueToken();
    expect((await call(service, '/api/controller/bootstrap', { token })).status).toBe(200);
    expect(lstatSync(statePath).isFile()).toBe(true);
    expect(JSON.parse(readFileSync(statePath, 'utf8')).version).toBe(1);
  });

  it('removes the temporary files of saves a kill interrupted, and only those', async () => {
    mkdirSync(join(folder, 'data'));
    const ended = spawnSync(process.execPath, ['-e', '']).pid ?? 0;
    const data = (name: string) => join(folder, 'data', name);
    for (const name of [
      `.state.json.${ended}.tmp`,
      `.state.json.${ended + 100000000}.tmp`,
      `.state.json.${process.pid}.tmp`,
      '.state.json.1.tmp',
      '.state.json.x.tmp',
      'notes.tmp',
    ]) {
      writeFileSync(data(name), 'half a save');
    }
    const service = await start();
    expect(service.stateNotice).toMatch(/Removed 2 unfinished saves an earlier run left beside it\.$/);
    expect(readdirSync(join(folder, 'data')).sort()).toEqual(
      [`.state.json.${process.pid}.tmp`, '.state.json.1.tmp', '.state.json.x.tmp', 'notes.tmp'].sort(),
    );
  });
});

/**
 * The real stand-in as a process of its own, on a free port, keeping its account in `path`;
 * `readOnly` makes the file's folder read-only for it (for root, whom modes do not stop, through
 * a read-only mount in a mount namespace of its own).
 */
async function spawnStandIn(path: string, readOnly?: string): Promise<{ child: ChildProcess; url: string }> {
  const script = fileURLToPath(new URL('./start.mjs', import.meta.url));
  const secretFile = join(folder, 'control-secret');
  writeFileSync(secretFile, `${CONTROL_SECRET}\n`, { mode: 0o600 });
  const command = [process.execPath, script, '--port', '0', '--state', path, '--control-secret-file', secretFile];
  if (readOnly !== undefined && process.getuid?.() !== 0) chmodSync(readOnly, 0o500);
  const [program, ...args] =
    readOnly !== undefined && process.getuid?.() === 0
      ? [
          'unshare',
          '-m',
          '--propagation',
          'private',
          'sh',
          '-c',
          'mount --bind -o ro "$0" "$0" && exec "$@"',
          readOnly,
          ...command,
        ]
      : command;
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! });
  const url = await new Promise<string>((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the stand-in ended with ${code}`)));
    lines.on('line', (line) => {
      const found = /stand-in on (http:\/\/\S+)/.exec(line);
      if (found) resolve(found[1]);
    });
  });
  return { child, url };
}

function killed(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

describe('a read-only folder', () => {
  it('gives a clear error for every change, and memory keeps agreeing with the file', async () => {
    const first = await start();
    const token = first.issueToken('install-ro');
    expect(
      (
        await call(first, '/api/controller/profiles/set_flashcards', {
          method: 'PUT',
          body: renamedSet('Before'),
          token,
        })
      ).status,
    ).toBe(200);
    await stop(first);
    const before = readFileSync(statePath, 'utf8');

    const { child, url } = await spawnStandIn(statePath, join(folder, 'data'));
    try {
      for (let attempt = 0; attempt < 2; attempt += 1) {
        const answer = await call(url, '/api/controller/profiles/set_flashcards', {
          method: 'PUT',
          body: renamedSet('After'),
          token,
        });
        expect(answer.status).toBe(500);
        expect((await answer.json()).error).toMatch(
          /^The stand-in could not save its state: .*(EACCES|EROFS).*\. The change was not made\.$/,
        );
      }
      const data = await (await call(url, '/api/controller/bootstrap', { token })).json();
      expect(data.profile.name).toBe('Before');
      const state = await (await call(url, '/__control/state')).json();
      expect(state.controlSets[0].name).toBe('Before');
    } finally {
      child.kill('SIGKILL');
      await killed(child);
      chmodSync(join(folder, 'data'), 0o700);
    }
    expect(readFileSync(statePath, 'utf8')).toBe(before);
    expect(readdirSync(join(folder, 'data'))).toEqual(['state.json']);
  }, 30_000);
});

describe('a kill while saving', () => {
  // Each round kills the stand-in with SIGKILL while the next of 50 saves is on its way: at once,
  // or a moment later, when it may be reading, saving or answering it.
  it.each([
    [7, 0],
    [23, 1],
    [49, 3],
  ])(
    'leaves the last acknowledged Control Set or the one after it (killed after save %i, %i ms into the next)',
    async (acknowledged, delayMs) => {
      const { child, url } = await spawnStandIn(statePath);
      try {
        const tokenAnswer = await call(url, '/__control/token', { method: 'POST', body: '{}' });
        const { token } = await tokenAnswer.json();
        for (let save = 1; save <= 50; save += 1) {
          const request = call(url, '/api/controller/profiles/set_flashcards', {
            method: 'PUT',
            body: renamedSet(`edit ${save}`),
            token,
          });
          if (save === acknowledged + 1) {
            await new Promise((resolve) => setTimeout(resolve, delayMs));
            child.kill('SIGKILL');
            await request.catch(() => undefined);
            break;
          }
          expect((await request).status).toBe(200);
        }
      } finally {
        child.kill('SIGKILL');
        await killed(child);
      }
      const saved = JSON.parse(readFileSync(statePath, 'utf8'));
      const name = saved.controlSets.find((set: { id: string }) => set.id === 'set_flashcards').name;
      expect([`edit ${acknowledged}`, `edit ${acknowledged + 1}`]).toContain(name);

      // The next start uses the file as it is.
      const { child: next, url: nextUrl } = await spawnStandIn(statePath);
      try {
        const state = await (await call(nextUrl, '/__control/state')).json();
        expect(state.controlSets[0].name).toBe(name);
      } finally {
        next.kill('SIGKILL');
        await killed(next);
      }
    },
    60_000,
  );
});
