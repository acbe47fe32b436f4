/**
 * The entry of the installed service: bundled with everything it imports into one file that node
 * runs as it is (no TypeScript loader, no npm packages beside it). Its settings are read from
 * ../../config/build-settings.json beside the bundle, as from the sources.
 */
import { main } from './main';

main(process.argv.slice(2)).catch((error: unknown) => {
  console.error(`dev-service: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
