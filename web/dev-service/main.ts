/**
 * Command line of the stand-in:
 * `npm run dev-service -- [--port N] [--host H] [--allow-origin O]... [--state FILE | --memory]
 *  [--control-secret-file FILE]`
 */
import { dirname } from 'node:path';
import { readBuildSettings } from './buildSettings';
import { readControlSecret } from './controlSecret';
import { ownerKeyPath } from './ownerProof';
import { startDevService, type DevServiceOptions } from './server';
import { defaultStatePath } from './stateFile';

/**
 * An origin as a page's Origin header carries it. Custom schemes (the desktop app's asset scheme)
 * count too, which URL.origin would turn into "null".
 */
function originOf(text: string): string {
  const origin = text.endsWith('/') ? text.slice(0, -1) : text;
  if (!/^[a-z][a-z0-9+.-]*:\/\/[^/?#\s]+$/i.test(origin)) throw new Error(`--allow-origin: ${text} is not an origin`);
  return origin.toLowerCase();
}

/**
 * `--allow-origin` adds to the build's development server origin, which is always allowed. The
 * account is kept in `--state FILE`, by default the user's data folder; `--memory` keeps it in
 * memory only. `--control-secret-file` turns the tests' steering API on (the file's one line is
 * its secret). The owner key always lives in the user's data folder, whatever keeps the account,
 * so a launcher of this user recognises every stand-in this user started.
 */
export function parseArguments(
  args: readonly string[],
  defaultOrigins: readonly string[] = [],
  defaultState: string = defaultStatePath(),
  readSecret: (path: string) => string = readControlSecret,
  ownerKey: string = ownerKeyPath(dirname(defaultStatePath())),
): DevServiceOptions {
  const options: DevServiceOptions = { statePath: defaultState, ownerKeyPath: ownerKey };
  const origins: string[] = [];
  for (let i = 0; i < args.length; i += 1) {
    const flag = args[i];
    if (flag === '--memory') {
      delete options.statePath;
      continue;
    }
    const value = args[i + 1];
    if (value === undefined) throw new Error(`${flag} needs a value`);
    if (flag === '--port') {
      const port = Number(value);
      if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`--port: ${value} is not a port`);
      options.port = port;
    } else if (flag === '--host') {
      options.host = value;
    } else if (flag === '--allow-origin') {
      origins.push(originOf(value));
    } else if (flag === '--state') {
      if (value === '') throw new Error('--state needs a file');
      options.statePath = value;
    } else if (flag === '--control-secret-file') {
      options.controlSecret = readSecret(value);
    } else {
      throw new Error(`Unknown option ${flag}`);
    }
    i += 1;
  }
  if (origins.length > 0) options.allowedOrigins = [...defaultOrigins, ...origins];
  return options;
}

export async function main(args: readonly string[]): Promise<void> {
  const { developmentServerOrigin } = readBuildSettings();
  const service = await startDevService(parseArguments(args, developmentServerOrigin ? [developmentServerOrigin] : []));
  console.log(`Wrenlow web service stand-in on ${service.url}`);
  console.log(service.stateNotice ?? 'The account lives in memory only.');
  console.log(`Pages of these origins may call it: ${[...service.allowedOrigins].join(', ') || 'none'}`);
  if (service.controlApi)
    console.log(`Control API for tests: ${service.url}/__control/{requests,script,reset,approve,token,state}`);
  const stop = () => void service.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}
