// Cost of verifying a downloaded installer before it is written to disk, by size and algorithm.

#include <benchmark/benchmark.h>

#include <string>

#include "unit/updater/test_signer.h"
#include "updater/minisign.h"

namespace {

using wrenlow::testing::bytes_of;
using wrenlow::testing::TestSigner;

// Builds an installer of state.range(0) bytes, all 'i', signs it once outside the timed loop with
// a fresh test key, and times only verify_file; prehashed selects which signature form is
// produced.
void verify_installer(benchmark::State& state, bool prehashed) {
  const std::string installer(static_cast<std::size_t>(state.range(0)), 'i');
  TestSigner signer;
  const std::string signature = signer.signature_base64(bytes_of(installer), prehashed);
  const std::string key = signer.public_key_base64();
  for (auto _ : state) {
    auto verified = wrenlow::updater::minisign::verify_file(bytes_of(installer), signature, key);
    // A failed verification marks the run as an error; DoNotOptimize still keeps the result so the
    // call is not dropped.
    if (!verified) state.SkipWithError(verified.error().c_str());
    benchmark::DoNotOptimize(verified);
  }
  // Bytes processed count the installer size once per iteration, for example 67108864 bytes each
  // for the 64 << 20 argument.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_VerifyPrehashed(benchmark::State& state) { verify_installer(state, true); }
void BM_VerifyLegacy(benchmark::State& state) { verify_installer(state, false); }

BENCHMARK(BM_VerifyPrehashed)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyLegacy)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
