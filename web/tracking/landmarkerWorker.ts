/**
 * Landmarkers (face or hand) in a dedicated worker, so that their detections never hold up the
 * page's thread. The runtime and the models come from the page's own asset folder, as on the page
 * itself. Usually a worker holds one landmarker; it holds both where only one worker at a time
 * gets a WebGL context.
 */
import { adoptCompiledRuntime } from './compiledRuntime';
import { toFailure, type WorkerReply, type WorkerRequest } from './landmarkerProtocol';
import { mediaPipeVision, type FaceDetection, type HandDetection, type Landmarker } from './visionRuntime';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
  postMessage(message: WorkerReply): void;
};

interface Held {
  landmarker: Landmarker<FaceDetection | HandDetection>;
  /** Only the parts the session reads cross back, as plain data. */
  slim(result: FaceDetection | HandDetection): FaceDetection | HandDetection;
}

const held = new Map<number, Held>();

const slimFace = (result: FaceDetection): FaceDetection => ({
  faceLandmarks: result.faceLandmarks,
  faceBlendshapes: result.faceBlendshapes?.map((entry) => ({ categories: entry.categories })),
  facialTransformationMatrixes: result.facialTransformationMatrixes,
});

/**
 * Whether this worker offers WebGL 2 at all. Only the interfaces are looked at: a failed attempt
 * to create a context can make a web view (WebKitGTK) refuse WebGL to the whole page.
 */
function canUseWebGl(): boolean {
  const scope = self as unknown as Record<string, unknown>;
  return typeof scope.OffscreenCanvas === 'function' && typeof scope.WebGL2RenderingContext === 'function';
}

// Every request is answered inside the handler; a close that throws must not surface as an
// unhandled rejection of the worker.
scope.onmessage = ({ data: request }) => {
  handle(request).catch(() => undefined);
};

async function handle(request: WorkerRequest): Promise<void> {
  switch (request.type) {
    case 'probe':
      scope.postMessage({ type: 'probed', webgl: canUseWebGl() });
      return;
    case 'create': {
      const { slot } = request;
      if (request.runtime) adoptCompiledRuntime(request.fileset.wasmBinaryPath, request.runtime);
      try {
        const entry: Held =
          request.kind === 'face'
            ? {
                landmarker: await mediaPipeVision.createFaceLandmarker(request.fileset, request.options),
                slim: (result) => slimFace(result as FaceDetection),
              }
            : {
                landmarker: await mediaPipeVision.createHandLandmarker(request.fileset, request.options),
                slim: (result) => ({ landmarks: (result as HandDetection).landmarks }),
              };
        held.set(slot, entry);
        scope.postMessage({ type: 'created', slot });
      } catch (thrown) {
        scope.postMessage({ type: 'createFailed', slot, failure: toFailure(thrown) });
      }
      return;
    }
    case 'detect': {
      const { slot, id, frame, tMs } = request;
      try {
        const entry = held.get(slot);
        if (!entry) throw new Error('The landmarker worker has no such landmarker.');
        scope.postMessage({ type: 'detected', slot, id, result: entry.slim(entry.landmarker.detect(frame, tMs)) });
      } catch (thrown) {
        scope.postMessage({ type: 'detectFailed', slot, id, failure: toFailure(thrown) });
      } finally {
        frame.close();
      }
      return;
    }
    case 'close':
      held.get(request.slot)?.landmarker.close();
      held.delete(request.slot);
  }
}
