import { describe, expect, it } from 'vitest';

import type { EngineSnapshot } from '../../tracking/gestureEngine';
import { recordDiagnostics, recordSnapshot } from './snapshot';
import { createFakeContext } from '../testing/fakeContext';

describe('snapshot bookkeeping', () => {
  it('takes the frame rate and presence from each snapshot and the face delegate from the diagnostics', () => {
    const ctx = createFakeContext();
    const snapshot = { fps: 27.4, features: { facePresent: true, handPresent: false } } as unknown as EngineSnapshot;
    recordSnapshot(ctx, snapshot);
    expect(ctx.store.get()).toMatchObject({
      engineFps: 27.4,
      facePresent: true,
      handPresent: false,
      faceDelegate: 'UNKNOWN',
    });
    recordSnapshot(ctx, { fps: 0, features: { facePresent: false, handPresent: true } } as unknown as EngineSnapshot);
    expect(ctx.store.get()).toMatchObject({ engineFps: 0, facePresent: false, handPresent: true });
    recordDiagnostics(ctx, { faceDelegate: 'CPU', handDelegate: 'GPU' });
    expect(ctx.store.get().faceDelegate).toBe('CPU');
  });
});
