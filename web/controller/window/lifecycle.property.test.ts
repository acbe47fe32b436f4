/**
 * The controller window under random orders of what a user and the host do, and of how every
 * awaited answer comes back (see testing/lifecycleHarness.ts). After each step the window must
 * keep what a user relies on:
 * - never without a way forward: no "Checking…" without an engine load under way, no start
 *   overlay without a start, and, once nothing runs, Start, Calibrate or Retry to press;
 * - the camera open exactly while control or a calibration needs it, at most one camera and one
 *   tracking session at a time (so at most one start), and never asked for after the exit or the
 *   page's going away;
 * - the host's tracking flag true exactly while control is on, and off once the page let go;
 * - the camera's complete stored calibration, and the one in use, never lost;
 * - the instant and the shown copies of `controlActive`, `compact` and `installingUpdate` equal
 *   whenever nothing runs;
 * - an account the service refused shows the connect panel, never the bare code in the banner.
 *
 * A failure prints the seed, the shortened sequence and what was wrong; such a sequence belongs
 * in lifecycle.test.ts as a plain test once the fault is mended.
 */
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { type Step, runSequence } from '../testing/lifecycleHarness';

const step: fc.Arbitrary<Step> = fc.oneof(
  // Whatever the window and the host offer at that moment.
  { weight: 20, arbitrary: fc.nat(31).map((offer): Step => ({ offer, among: 'common' })) },
  { weight: 6, arbitrary: fc.nat(7).map((offer): Step => ({ offer, among: 'calibration' })) },
  { weight: 1, arbitrary: fc.nat(7).map((offer): Step => ({ offer, among: 'rare' })) },
  // Most answers succeed; enough fail that every failure road is walked.
  { weight: 26, arbitrary: fc.record({ answer: fc.nat(7), ok: fc.nat(4).map((n) => n > 0) }) },
  { weight: 3, arbitrary: fc.constantFrom(100, 250, 5000).map((wait): Step => ({ wait })) },
);

const RUNS = Number(process.env.WRENLOW_LIFECYCLE_RUNS ?? 2500);
/**
 * The same sequences on every run, so that a tree passes or fails alike wherever it runs; the
 * wider search draws new ones (WRENLOW_LIFECYCLE_SEED=random, see docs/fuzzing.md).
 */
const SEED_SETTING = process.env.WRENLOW_LIFECYCLE_SEED ?? '20261217';
const SEED = SEED_SETTING === 'random' ? undefined : Number(SEED_SETTING);
if (SEED !== undefined && !Number.isSafeInteger(SEED)) {
  throw new Error(`WRENLOW_LIFECYCLE_SEED is "${SEED_SETTING}": give a whole number or "random"`);
}
/**
 * A budget, not a wait: on a machine busy with other builds the run stops drawing new sequences
 * after this long and says how many it ran, instead of holding CI up.
 */
const BUDGET_MS = Number(process.env.WRENLOW_LIFECYCLE_BUDGET_MS ?? 45_000);

describe('the controller window under random orders of clicks, host events and answers', () => {
  it(
    'keeps a way forward, one camera, the tracking flag and the calibration',
    async () => {
      let sequences = 0;
      let steps = 0;
      const reached = new Map<string, number>();
      await fc.assert(
        fc.asyncProperty(fc.boolean(), fc.array(step, { maxLength: 60, size: 'max' }), async (signedIn, sequence) => {
          sequences += 1;
          const { failure, lifecycle } = await runSequence(sequence, { signedIn });
          steps += lifecycle.steps;
          for (const state of lifecycle.reached) reached.set(state, (reached.get(state) ?? 0) + 1);
          if (failure !== null) throw new Error(failure);
        }),
        {
          numRuns: RUNS,
          interruptAfterTimeLimit: BUDGET_MS,
          markInterruptAsFailure: false,
          ...(SEED === undefined ? {} : { seed: SEED }),
        },
      );
      const through = [...reached].map(([state, count]) => `${state} ${count}`).join(', ');
      console.log(`controller lifecycle: ${sequences} sequences, ${steps} steps; sequences through: ${through}`);
      expect(sequences).toBeGreaterThan(0);
      // The budget above, and time to shorten a failing sequence.
    },
    BUDGET_MS + 120_000,
  );
});
