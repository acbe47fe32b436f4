import { readFileSync } from 'node:fs';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The web service's base address is a build setting; VITE_SERVICE_BASE_URL in the environment
// overrides it (for example http://127.0.0.1:3000 for the local stand-in service).
const buildSettings = JSON.parse(readFileSync(new URL('../config/build-settings.json', import.meta.url), 'utf8')) as {
  serviceBaseAddress: string;
};
process.env.VITE_SERVICE_BASE_URL ??= `https://${buildSettings.serviceBaseAddress}`;

// The page is built into ../dist, which the host embeds and serves under its own origin.
// The content security policy allows scripts and styles from that origin only, so the build emits
// exactly one module script and one style sheet under /assets/ and no inline script.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The preload polyfill would only matter for split chunks, and there are none.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  server: {
    host: '127.0.0.1',
    port: 1420,
    strictPort: true,
  },
});
