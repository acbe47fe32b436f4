// Prints a complete calibration record (every gesture measured or skipped), as a returning user
// has one, for the test to store under the clip camera's key. Vite's module runner, from the
// page's own packages, loads the TypeScript fixtures.
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = fileURLToPath(new URL('../../../web/', import.meta.url));
const vite = createRequire(`${web}package.json`).resolve('vite');
const { runnerImport } = await import(pathToFileURL(vite).href);
const { module } = await runnerImport(`${web}calibration/testing/fixtures.ts`, { configFile: false, logLevel: 'error' });
process.stdout.write(JSON.stringify(module.completeRecord(4)));
