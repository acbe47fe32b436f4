import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readControlSecret } from './controlSecret';

let folder: string;
beforeEach(() => {
  folder = mkdtempSync(join(tmpdir(), 'dev-service-secret-'));
});
afterEach(() => rmSync(folder, { recursive: true, force: true }));

const SECRET = 's'.repeat(40);

describe('the control secret file', () => {
  it('gives its one line', () => {
    writeFileSync(join(folder, 'secret'), `${SECRET}\n`, { mode: 0o600 });
    expect(readControlSecret(join(folder, 'secret'))).toBe(SECRET);
  });

  it.each<[string, (path: string) => void, RegExp]>([
    ['readable by others', (path) => writeFileSync(path, SECRET, { mode: 0o644 }), /can be read by others/],
    ['too short', (path) => writeFileSync(path, 'short', { mode: 0o600 }), /at least 32 characters/],
    ['two words', (path) => writeFileSync(path, `${SECRET} ${SECRET}`, { mode: 0o600 }), /one secret/],
    [
      'a link',
      (path) => (writeFileSync(`${path}.real`, SECRET, { mode: 0o600 }), symlinkSync(`${path}.real`, path)),
      /ELOOP/,
    ],
    ['a FIFO', (path) => execFileSync('mkfifo', ['-m', '600', path]), /not a regular file/],
    ['missing', () => undefined, /ENOENT/],
  ])('is refused when it is %s', (_name, make, message) => {
    const path = join(folder, 'secret');
    make(path);
    expect(() => readControlSecret(path)).toThrow(message);
  });
});
