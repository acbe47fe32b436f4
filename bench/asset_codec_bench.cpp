// Brotli costs of the embedded front end: compressing the largest file (one vision runtime) at the
// qualities the build may use, and decompressing it the way the asset server does per request.
//
//   ./asset_codec_bench [path of a large file]   (default: the installed SIMD vision runtime)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/brotli_codec.h"
#include "codec/digest.h"

namespace {

// CMake compiles with absolute source paths, so the repository is two levels above this file.
std::string g_input_path = (std::filesystem::path(__FILE__).parent_path().parent_path() /
                            "web/node_modules/@mediapipe/tasks-vision/wasm/vision_wasm_internal.wasm")
                               .string();

const std::vector<std::uint8_t>& input() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(g_input_path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void BM_Compress(benchmark::State& state) {
  const auto& bytes = input();
  if (bytes.empty()) return state.SkipWithError(("cannot read " + g_input_path).c_str());
  std::size_t out = 0;
  for (auto _ : state) {
    auto stream =
        wrenlow::codec::brotli_compress(bytes, {.quality = static_cast<int>(state.range(0)), .window_bits = 24});
    out = stream->size();
    benchmark::DoNotOptimize(stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_Compress)->Arg(5)->Arg(7)->Arg(9)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecompressPerRequest(benchmark::State& state) {
  const auto& bytes = input();
  if (bytes.empty()) return state.SkipWithError(("cannot read " + g_input_path).c_str());
  const auto stream =
      wrenlow::codec::brotli_compress(bytes, {.quality = static_cast<int>(state.range(0)), .window_bits = 24});
  for (auto _ : state) {
    auto decoded = wrenlow::codec::brotli_decompress(*stream, bytes.size());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecompressPerRequest)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_Sha256(benchmark::State& state) {
  const auto& bytes = input();
  for (auto _ : state) benchmark::DoNotOptimize(wrenlow::codec::sha256(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_input_path = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
