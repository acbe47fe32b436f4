/**
 * Messages between the tracking session's page and a landmarker worker. A worker holds one
 * landmarker, or both where the browser gives only one worker at a time a WebGL context.
 */
import type {
  FaceDetection,
  FaceLandmarkerOptions,
  HandDetection,
  HandLandmarkerOptions,
  VisionFileset,
} from './visionRuntime';

export type LandmarkerKind = 'face' | 'hand';

/** Asks whether this worker can draw frames through WebGL, which the vision runtime needs. */
export interface ProbeRequest {
  type: 'probe';
}

/** `runtime`: the page's compiled runtime, for the worker to instantiate instead of compiling its own. */
export type CreateRequest =
  | {
      type: 'create';
      slot: number;
      kind: 'face';
      fileset: VisionFileset;
      options: FaceLandmarkerOptions;
      runtime?: WebAssembly.Module;
    }
  | {
      type: 'create';
      slot: number;
      kind: 'hand';
      fileset: VisionFileset;
      options: HandLandmarkerOptions;
      runtime?: WebAssembly.Module;
    };

/** The frame is transferred: the worker owns it and closes it after the detection. */
export interface DetectRequest {
  type: 'detect';
  slot: number;
  id: number;
  frame: ImageBitmap;
  tMs: number;
}

export interface CloseRequest {
  type: 'close';
  slot: number;
}

export type WorkerRequest = ProbeRequest | CreateRequest | DetectRequest | CloseRequest;

/**
 * A failure as it crosses the thread boundary: an error keeps its message and comes back as an
 * Error, any other thrown value comes back as it was thrown (when it can be copied).
 */
export type Failure = { isError: true; message: string } | { isError: false; value: unknown };

export type WorkerReply =
  | { type: 'probed'; webgl: boolean }
  | { type: 'created'; slot: number }
  | { type: 'createFailed'; slot: number; failure: Failure }
  | { type: 'detected'; slot: number; id: number; result: FaceDetection | HandDetection }
  | { type: 'detectFailed'; slot: number; id: number; failure: Failure };

export function toFailure(thrown: unknown): Failure {
  if (thrown instanceof Error) return { isError: true, message: thrown.message };
  const copyable = typeof thrown === 'string' || typeof thrown === 'number' || typeof thrown === 'boolean';
  return { isError: false, value: copyable ? thrown : undefined };
}

export function fromFailure(failure: Failure): unknown {
  return failure.isError ? new Error(failure.message) : failure.value;
}
