// What the host says about updates: the summary of a found update and the progress messages of
// an install, as the host writes them (src/updater).

export interface UpdateSummary {
  version: string;
  currentVersion: string;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };
