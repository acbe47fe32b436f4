// The stand-in's bounds, against the real service in a process of its own: what a flood of
// cross-site page loads, a huge body or a deeply nested one does to its file, memory and answers.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { MAX_LOG_ENTRIES } from './server';

const SECRET = randomBytes(32).toString('base64url');
let folder: string;
let statePath: string;
let child: ChildProcess;
let url: string;
let token: string;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'dev-service-bounds-'));
  statePath = join(folder, 'state.json');
  writeFileSync(join(folder, 'secret'), SECRET, { mode: 0o600 });
  const script = fileURLToPath(new URL('./start.mjs', import.meta.url));
  child = spawn(
    process.execPath,
    [script, '--port', '0', '--state', statePath, '--control-secret-file', join(folder, 'secret')],
    {
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  const lines = createInterface({ input: child.stdout! });
  url = await new Promise<string>((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the stand-in ended with ${code}`)));
    lines.on('line', (line) => {
      const found = /stand-in on (http:\/\/\S+)/.exec(line);
      if (found) resolve(found[1]);
    });
  });
  const answer = await fetch(`${url}/__control/token`, {
    method: 'POST',
    headers: { authorization: `Bearer ${SECRET}` },
    body: '{}',
  });
  token = (await answer.json()).token;
}, 60_000);
afterAll(async () => {
  if (child.exitCode === null) {
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await ended;
  }
  rmSync(folder, { recursive: true, force: true });
});

/** The resident memory of the service process, in bytes. */
function residentBytes(): number {
  const status = readFileSync(`/proc/${child.pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1]) * 1024;
}

const bootstrap = () => fetch(`${url}/api/controller/bootstrap`, { headers: { authorization: `Bearer ${token}` } });

/** Sends `size` bytes as a request body, 1 MiB at a time as the socket takes them; the answer. */
function sendLarge(path: string, size: number, headers: Record<string, string> = {}) {
  const target = new URL(path, url);
  return new Promise<{ status: number; text: string }>((resolve, reject) => {
    const sent = httpRequest(
      {
        host: target.hostname,
        port: target.port,
        path: target.pathname,
        method: 'POST',
        headers: {
          'content-type': 'application/json',
          'content-length': String(size),
          authorization: `Bearer ${token}`,
          ...headers,
        },
      },
      (answer) => {
        const chunks: Buffer[] = [];
        answer.on('data', (chunk: Buffer) => chunks.push(chunk));
        answer.on('end', () =>
          resolve({ status: answer.statusCode ?? 0, text: Buffer.concat(chunks).toString('utf8') }),
        );
      },
    );
    sent.on('error', reject);
    if (headers.expect) return; // the body follows only on a 100 Continue, which never comes
    const chunk = Buffer.alloc(1024 * 1024, 0x20);
    let left = size;
    const pump = () => {
      while (left > 0) {
        const part = left >= chunk.length ? chunk : chunk.subarray(0, left);
        left -= part.length;
        if (!sent.write(part)) return void sent.once('drain', pump);
      }
      sent.end();
    };
    pump();
  });
}

describe('the bounds of the stand-in', () => {
  it('keeps nothing of 1,000 cross-site loads of the approval page: the file as it was, memory bounded', async () => {
    expect((await bootstrap()).status).toBe(200);
    const fileBefore = readFileSync(statePath);
    const memoryBefore = residentBytes();
    const challenge = 'c'.repeat(43);
    for (let i = 0; i < 1000; i += 1) {
      // As an <img> of another site loads it: no Origin, a cross-site referrer.
      const deviceName = i % 2 === 0 ? 'd'.repeat(120) : 'd'.repeat(8000);
      const query = new URLSearchParams({
        pairingId: `flood-${i}-${'p'.repeat(100)}`,
        challenge,
        installationId: 'i'.repeat(128),
        deviceName,
      });
      const answer = await fetch(`${url}/extension/connect?${query}`, {
        headers: { referer: 'http://127.0.0.1:5999/', 'sec-fetch-site': 'cross-site' },
      });
      expect(answer.status).toBe(i % 2 === 0 ? 200 : 400);
      await answer.arrayBuffer();
    }
    const grown = residentBytes() - memoryBefore;
    console.log(
      `1,000 cross-site loads of the approval page: state file ${statSync(statePath).size} bytes, unchanged; resident memory ${(memoryBefore / 2 ** 20).toFixed(1)} MiB before, ${((memoryBefore + grown) / 2 ** 20).toFixed(1)} MiB after`,
    );
    expect(readFileSync(statePath).equals(fileBefore)).toBe(true);
    expect(statSync(statePath).size).toBeLessThan(256 * 1024);
    expect(grown).toBeLessThan(48 * 2 ** 20);
    const log = await (
      await fetch(`${url}/__control/requests`, { headers: { authorization: `Bearer ${SECRET}` } })
    ).json();
    expect(log.length).toBe(MAX_LOG_ENTRIES);
    const state = await (
      await fetch(`${url}/__control/state`, { headers: { authorization: `Bearer ${SECRET}` } })
    ).json();
    expect(state.devices).toHaveLength(1);
    expect((await bootstrap()).status).toBe(200);
  }, 120_000);

  it.each<[string, Record<string, string>]>([
    ['sent whole', {}],
    ['announced with Expect: 100-continue', { expect: '100-continue' }],
  ])(
    'answers a body of 100 MB (%s) with 413, and then the next request',
    async (_name, headers) => {
      const answer = await sendLarge('/api/controller/calibrations', 100 * 1024 * 1024, headers);
      expect(answer.status).toBe(413);
      expect(JSON.parse(answer.text).error).toBe('The request body is larger than 1048576 bytes.');
      expect((await bootstrap()).status).toBe(200);
    },
    60_000,
  );

  const deep = (levels: number) => `${'['.repeat(levels)}${']'.repeat(levels)}`;
  it.each<[string, string, string, string]>([
    [
      'a calibration upload',
      'POST',
      '/api/controller/calibrations',
      `{"cameraKey":"c","cameraLabel":"C","facingMode":"user","name":"n","calibration":{"deep":${deep(5000)}}}`,
    ],
    [
      'a Control Set',
      'PUT',
      '/api/controller/profiles/set_flashcards',
      `{"id":"set_flashcards","name":"x","bindings":[{"deep":${deep(5000)}}],"layouts":[]}`,
    ],
    ['a control request', 'POST', '/__control/script', `{"endpoint":"bootstrap","status":200,"json":${deep(5000)}}`],
  ])(
    'refuses %s nested 5,000 deep with a clear 400, keeps nothing, and answers the next request',
    async (_name, method, path, body) => {
      const authorization = `Bearer ${path.startsWith('/__control/') ? SECRET : token}`;
      const answer = await fetch(`${url}${path}`, {
        method,
        headers: { authorization, 'content-type': 'application/json' },
        body,
      });
      expect(answer.status).toBe(400);
      expect((await answer.json()).error).toBe('The request body nests deeper than 64 levels.');
      const next = await bootstrap();
      expect(next.status).toBe(200);
      const data = await next.json();
      expect(data.calibrations).toEqual([]);
      expect(data.profile.name).toBe('Flashcards');
      expect(readFileSync(statePath, 'utf8')).not.toContain('[[[[');
    },
  );
});
