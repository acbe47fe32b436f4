// Build tool: turns the front-end folder dist/ into the executable's asset table.
//
//   wrenlow-embed-assets --dist DIR --out DIR [--quality Q] [--window-bits W]
//
// Every file of DIR becomes one Brotli stream, kept under OUT/streams/ by the SHA-256 of its
// source (and the encoder settings), so files that did not change are never compressed again.
// A file whose stream keeps more than half of its bytes is embedded as it is instead: the vision
// models barely compress, and the program reads them on every start of tracking, where decoding
// them cost far more time than the disk space it saved.
// OUT/embedded_assets.s pulls the streams in with .incbin (no giant array literals) and
// OUT/embedded_assets_table.cpp defines assets::embedded_assets() over them, with the digests of
// the scripts that the start page loads. Outputs are rewritten only when their text changes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/brotli_codec.h"
#include "codec/digest.h"
#include "codec/page_scripts.h"

namespace fs = std::filesystem;
using wrenlow::codec::BrotliSettings;

namespace {

struct Failure {
  std::string text;
};

struct Options {
  fs::path dist;
  fs::path out;
  BrotliSettings brotli{.quality = 7, .window_bits = 24};
};

struct SourceFile {
  std::string asset_path;  // "/brand/x.png"
  fs::path source_file;
  std::vector<std::uint8_t> bytes;
  std::string sha256_hex;
  fs::path stream_file;
  std::uintmax_t stream_size = 0;
  bool raw = false;  // embedded as it is: Brotli keeps more than half of it

  const fs::path& embedded_file() const { return raw ? source_file : stream_file; }
  std::uintmax_t embedded_size() const { return raw ? bytes.size() : stream_size; }
};

bool barely_compresses(std::uintmax_t stream_size, std::size_t file_size) { return stream_size * 2 > file_size; }

struct PageRow {
  std::string page;
  std::vector<std::string> digests;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot open " + path.string()};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file_atomically(const fs::path& path, const void* data, std::size_t size) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) throw Failure{"cannot write " + temporary.string()};
  }
  fs::rename(temporary, path);
}

// Leaves an unchanged file alone, so the build sees nothing new.
void write_if_changed(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    const std::vector<std::uint8_t> old = read_file(path);
    if (old.size() == text.size() && std::equal(old.begin(), old.end(), text.begin())) return;
  }
  write_file_atomically(path, text.data(), text.size());
}

int parse_int(const std::string& option, const std::string& value) {
  std::size_t used = 0;
  int number = 0;
  try {
    number = std::stoi(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != value.size()) throw Failure{option + " needs a whole number, not \"" + value + "\""};
  return number;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw Failure{"missing value after " + arg};
    const std::string value = argv[++i];
    if (arg == "--dist")
      options.dist = value;
    else if (arg == "--out")
      options.out = value;
    else if (arg == "--quality")
      options.brotli.quality = parse_int(arg, value);
    else if (arg == "--window-bits")
      options.brotli.window_bits = parse_int(arg, value);
    else
      throw Failure{"unknown option " + arg};
  }
  if (options.dist.empty() || options.out.empty()) {
    throw Failure{"usage: wrenlow-embed-assets --dist DIR --out DIR [--quality Q] [--window-bits W]"};
  }
  return options;
}

std::vector<SourceFile> read_dist(const fs::path& dist) {
  if (!fs::is_directory(dist)) {
    throw Failure{"the front-end folder " + dist.string() +
                  " does not exist; build the page first (npm run build in web/)"};
  }
  std::vector<SourceFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    SourceFile file;
    file.asset_path = "/" + entry.path().lexically_relative(dist).generic_string();
    file.source_file = fs::absolute(entry.path());
    file.bytes = read_file(entry.path());
    file.sha256_hex = wrenlow::codec::to_hex(wrenlow::codec::sha256(file.bytes));
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.asset_path < b.asset_path; });
  return files;
}

const SourceFile* find_file(const std::vector<SourceFile>& files, std::string_view path) {
  for (const SourceFile& f : files) {
    if (f.asset_path == path) return &f;
  }
  return nullptr;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The digests of the scripts the start page loads from /assets/, in page order (the page script first).
std::vector<std::string> global_script_digests(const std::vector<SourceFile>& files) {
  const SourceFile* start = find_file(files, "/index.html");
  if (start == nullptr) throw Failure{"the front-end folder has no index.html"};
  std::vector<std::string> digests;
  for (const std::string& source : wrenlow::codec::scan_page_scripts(as_text(start->bytes)).sources) {
    const std::string path = wrenlow::codec::assets_script_path(source);
    if (path.empty()) continue;
    const SourceFile* script = find_file(files, path);
    if (script == nullptr) throw Failure{"index.html loads " + source + ", which the front-end folder does not hold"};
    const std::string digest = wrenlow::codec::csp_hash_source(script->bytes);
    if (std::find(digests.begin(), digests.end(), digest) == digests.end()) digests.push_back(digest);
  }
  if (digests.empty()) throw Failure{"index.html loads no script from /assets/"};
  return digests;
}

// Every HTML page with the digests of its own inline scripts (the start page has none).
std::vector<PageRow> page_digests(const std::vector<SourceFile>& files) {
  std::vector<PageRow> rows;
  for (const SourceFile& f : files) {
    if (!f.asset_path.ends_with(".html")) continue;
    PageRow row{f.asset_path, {}};
    for (const std::string& body : wrenlow::codec::scan_page_scripts(as_text(f.bytes)).inline_scripts) {
      row.digests.push_back(wrenlow::codec::csp_hash_source(body));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Compresses what the stream cache lacks, on every core; returns how many streams were made.
std::size_t fill_stream_cache(std::vector<SourceFile>& files, const fs::path& streams, BrotliSettings settings) {
  fs::create_directories(streams);
  const std::string suffix =
      "-q" + std::to_string(settings.quality) + "w" + std::to_string(settings.window_bits) + ".br";
  std::vector<SourceFile*> missing;
  for (SourceFile& f : files) {
    f.stream_file = streams / (f.sha256_hex + suffix);
    if (!fs::is_regular_file(f.stream_file)) missing.push_back(&f);
  }
  // Largest first, so one big runtime does not start last and keep the others waiting.
  std::sort(missing.begin(), missing.end(),
            [](const SourceFile* a, const SourceFile* b) { return a->bytes.size() > b->bytes.size(); });

  std::atomic<std::size_t> next{0};
  std::vector<std::string> errors(missing.size());
  auto work = [&] {
    for (std::size_t i = next++; i < missing.size(); i = next++) {
      try {
        auto stream = wrenlow::codec::brotli_compress(missing[i]->bytes, settings);
        if (!stream) {
          errors[i] = missing[i]->asset_path + ": " + stream.error();
          continue;
        }
        write_file_atomically(missing[i]->stream_file, stream->data(), stream->size());
      } catch (const Failure& failure) {
        errors[i] = failure.text;
      } catch (const std::exception& error) {
        errors[i] = missing[i]->asset_path + ": " + error.what();
      }
    }
  };
  {
    const unsigned workers = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 16);
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < std::min<std::size_t>(workers, missing.size()); ++w) pool.emplace_back(work);
  }
  for (const std::string& error : errors) {
    if (!error.empty()) throw Failure{error};
  }

  std::set<fs::path> wanted;
  for (SourceFile& f : files) {
    f.stream_size = fs::file_size(f.stream_file);
    f.raw = barely_compresses(f.stream_size, f.bytes.size());
    // A raw file's stream stays in the cache: it records the choice without compressing again.
    wanted.insert(f.stream_file);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(streams)) {
    if (!wanted.contains(entry.path())) fs::remove(entry.path());
  }
  return missing.size();
}

std::string assembler_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string assembler_source(const std::vector<SourceFile>& files) {
  std::ostringstream s;
  s << "/* Generated by wrenlow-embed-assets; do not edit. One Brotli stream (or the file itself) per front-end file. "
       "*/\n"
       "\t.section .rodata.wrenlow_assets,\"a\",@progbits\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string symbol = "wrenlow_asset_" + std::to_string(i);
    s << "\n/* " << files[i].asset_path.size() << "-byte path, sha256 " << files[i].sha256_hex << " */\n"
      << "\t.balign 16\n"
      << "\t.globl " << symbol << "\n"
      << "\t.hidden " << symbol << "\n"
      << "\t.type " << symbol << ", @object\n"
      << symbol << ":\n"
      << "\t.incbin " << assembler_string(fs::absolute(files[i].embedded_file()).string()) << "\n"
      << "\t.size " << symbol << ", . - " << symbol << "\n";
  }
  s << "\n\t.section .note.GNU-stack,\"\",@progbits\n";
  return s.str();
}

std::string table_source(const std::vector<SourceFile>& files, const std::vector<std::string>& globals,
                         const std::vector<PageRow>& pages) {
  std::ostringstream s;
  s << "// Generated by wrenlow-embed-assets; do not edit.\n\n"
       "#include <cstdint>\n\n"
       "#include \"shell/assets.h\"\n\n"
       "extern \"C\" {\n";
  for (std::size_t i = 0; i < files.size(); ++i) s << "extern const std::uint8_t wrenlow_asset_" << i << "[];\n";
  s << "}\n\nnamespace wrenlow::assets {\n\nnamespace {\n\nconstexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    s << "    {" << cpp_string(files[i].asset_path) << ", {wrenlow_asset_" << i << ", " << files[i].embedded_size()
      << "u}, " << files[i].bytes.size() << "u, " << (files[i].raw ? "Storage::raw" : "Storage::brotli") << "},\n";
  }
  s << "};\n\nconstexpr std::string_view kGlobalScriptDigests[] = {\n";
  for (const std::string& d : globals) s << "    " << cpp_string(d) << ",\n";
  s << "};\n\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (pages[p].digests.empty()) continue;
    s << "constexpr std::string_view kPageDigests" << p << "[] = {\n";
    for (const std::string& d : pages[p].digests) s << "    " << cpp_string(d) << ",\n";
    s << "};\n\n";
  }
  s << "constexpr PageDigests kPageDigests[] = {\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    s << "    {" << cpp_string(pages[p].page) << ", "
      << (pages[p].digests.empty() ? std::string("{}") : "kPageDigests" + std::to_string(p)) << "},\n";
  }
  s << "};\n\nconstexpr AssetSet kAssets{kEntries, kGlobalScriptDigests, kPageDigests};\n\n"
       "}  // namespace\n\n"
       "const AssetSet& embedded_assets() { return kAssets; }\n\n"
       "}  // namespace wrenlow::assets\n";
  return s.str();
}

void run(const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<SourceFile> files = read_dist(options.dist);
  const std::vector<std::string> globals = global_script_digests(files);
  const std::vector<PageRow> pages = page_digests(files);

  fs::create_directories(options.out);
  const std::size_t compressed = fill_stream_cache(files, options.out / "streams", options.brotli);
  write_if_changed(options.out / "embedded_assets.s", assembler_source(files));
  write_if_changed(options.out / "embedded_assets_table.cpp", table_source(files, globals, pages));

  std::uintmax_t in = 0, out = 0;
  std::size_t raw = 0;
  for (const SourceFile& f : files) {
    in += f.bytes.size();
    out += f.embedded_size();
    raw += f.raw ? 1 : 0;
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "wrenlow-embed-assets: %zu files, %ju bytes -> %ju bytes embedded, %zu of them as they are (%zu compressed now, "
      "quality %d), %lld ms\n",
      files.size(), in, out, raw, compressed, options.brotli.quality, static_cast<long long>(ms));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(parse_options(argc, argv));
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "wrenlow-embed-assets: %s\n", failure.text.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wrenlow-embed-assets: %s\n", error.what());
  }
  return 1;
}
