/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Base address of the vendor's web service, fixed at build time. */
  readonly VITE_SERVICE_BASE_URL: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
