/** The records the native commands answer with, as the page receives them (shell/hostCommands.ts). */
export type { ActiveWindowInfo, ControlActionsResult, DownloadEvent, UpdateSummary } from '../../shell/hostCommands';
