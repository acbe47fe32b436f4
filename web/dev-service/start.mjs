// Starts the stand-in web service. Its sources are TypeScript; Vite's module runner loads them.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./main.ts', import.meta.url));
const { module } = await runnerImport(entry, { configFile: false, logLevel: 'error' });
try {
  await module.main(process.argv.slice(2));
} catch (error) {
  console.error(`dev-service: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
