import { createHmac, randomBytes } from 'node:crypto';
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startDevService, type DevService } from './server';

const APP_ORIGIN = 'wrenlow://localhost';
let folder: string;
let keyPath: string;
const running: DevService[] = [];

beforeEach(() => {
  folder = mkdtempSync(join(tmpdir(), 'owner-proof-'));
  keyPath = join(folder, 'data', 'wrenlow-dev-service', 'owner.key');
});
afterEach(async () => {
  await Promise.all(running.splice(0).map((service) => service.close()));
  rmSync(folder, { recursive: true, force: true });
});

async function start(ownerKeyPath = keyPath): Promise<DevService> {
  const service = await startDevService({ port: 0, allowedOrigins: [APP_ORIGIN], ownerKeyPath });
  running.push(service);
  return service;
}

/** The proof as a launcher that read the key file computes it. */
function expectedProof(serviceUrl: string, nonce: string): string {
  const key = Buffer.from(readFileSync(keyPath, 'utf8').trim(), 'hex');
  return createHmac('sha256', key).update(`wrenlow-dev-service owner proof\n${serviceUrl}\n${nonce}`).digest('hex');
}

const nonce = () => randomBytes(32).toString('hex');

async function proofFrom(service: DevService, value: string, headers: Record<string, string> = {}) {
  const answer = await fetch(`${service.url}/owner-proof?nonce=${value}`, { headers });
  return { status: answer.status, body: (await answer.json()) as Record<string, unknown> };
}

describe('owner proof', () => {
  it('makes a private key at start and answers each nonce with the HMAC a key holder computes', async () => {
    const service = await start();
    expect(statSync(keyPath).mode & 0o777).toBe(0o600);
    expect(readFileSync(keyPath, 'utf8').trim()).toMatch(/^[0-9a-f]{64}$/);
    expect(readdirSync(join(folder, 'data', 'wrenlow-dev-service'))).toEqual(['owner.key']);

    const first = nonce();
    const second = nonce();
    const one = await proofFrom(service, first);
    expect(one).toEqual({
      status: 200,
      body: { service: 'wrenlow-dev-service', proof: expectedProof(service.url, first), allowedOrigins: [APP_ORIGIN] },
    });
    expect((await proofFrom(service, second)).body.proof).toBe(expectedProof(service.url, second));
    expect(JSON.stringify(service.log)).not.toContain(readFileSync(keyPath, 'utf8').trim());
  });

  it('keeps the key across restarts, and a proof names the address that gave it', async () => {
    const first = await start();
    const before = readFileSync(keyPath, 'utf8');
    const second = await start();
    expect(readFileSync(keyPath, 'utf8')).toBe(before);
    const value = nonce();
    const fromFirst = (await proofFrom(first, value)).body.proof;
    const fromSecond = (await proofFrom(second, value)).body.proof;
    expect(fromSecond).toBe(expectedProof(second.url, value));
    // Relayed from a stand-in on another port, the answer does not fit the address asked.
    expect(fromFirst).not.toBe(fromSecond);
  });

  it.each([
    ['no nonce', '', {}, 400],
    ['a short nonce', 'ab12', {}, 400],
    ['a nonce that is not hex', 'z'.repeat(64), {}, 400],
    ['an overlong nonce', 'a'.repeat(130), {}, 400],
    ['a page, even of an allowed origin', 'a'.repeat(64), { origin: APP_ORIGIN }, 403],
  ])('refuses %s', async (_name, value, headers, status) => {
    const service = await start();
    const answer = await proofFrom(service, value, headers);
    expect(answer.status).toBe(status);
    expect(answer.body.proof).toBeUndefined();
  });

  it('is not offered by a stand-in without a key (the tests’ own)', async () => {
    const service = await startDevService({ port: 0, allowedOrigins: [APP_ORIGIN] });
    running.push(service);
    expect((await fetch(`${service.url}/owner-proof?nonce=${nonce()}`)).status).toBe(404);
  });

  it.each<[string, () => void, RegExp]>([
    [
      'readable by others',
      () => writeFileSync(keyPath, `${'a'.repeat(64)}\n`, { mode: 0o644 }),
      /can be read by other users/,
    ],
    ['not a key', () => writeFileSync(keyPath, 'hello\n', { mode: 0o600 }), /does not hold a key/],
    ['a folder', () => mkdirSync(keyPath), /not a regular file/],
    [
      'a link to another file',
      () => {
        writeFileSync(join(folder, 'elsewhere'), `${'a'.repeat(64)}\n`, { mode: 0o600 });
        symlinkSync(join(folder, 'elsewhere'), keyPath);
      },
      /not a regular file/,
    ],
  ])('refuses to start on a key file %s, naming it', async (_name, make, message) => {
    mkdirSync(join(folder, 'data', 'wrenlow-dev-service'), { recursive: true });
    make();
    const failure = start().then(
      () => undefined,
      (error: unknown) => (error instanceof Error ? error.message : String(error)),
    );
    const text = await failure;
    expect(text).toMatch(message);
    expect(text).toContain(keyPath);
  });
});
