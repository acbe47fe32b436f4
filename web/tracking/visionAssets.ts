/** Where the page's own asset server keeps the vision runtime and models. */

/** The locations a tracking session loads its landmarkers from. */
export interface VisionAssets {
  /** Folder of the runtime's loader scripts and binaries (SIMD and non-SIMD builds). */
  wasmRoot: string;
  faceModelUrl: string;
  handModelUrl: string;
  /** Fetched only to prove that the assets are installed; empty skips the check. */
  manifestUrl: string;
}

export const DEFAULT_VISION_FOLDER = '/wrenlow-vision';

export function visionAssetPaths(folder: string = DEFAULT_VISION_FOLDER): VisionAssets {
  const root = folder.endsWith('/') ? folder.slice(0, -1) : folder;
  return {
    wasmRoot: `${root}/wasm`,
    faceModelUrl: `${root}/models/face_landmarker.task`,
    handModelUrl: `${root}/models/hand_landmarker.task`,
    manifestUrl: `${root}/asset-manifest.json`,
  };
}
