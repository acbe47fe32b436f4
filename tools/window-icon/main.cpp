// Build tool: decodes the first image of an .ico file (a PNG entry) into raw RGBA pixels and
// writes them as a C++ header, so the program carries its default window icon without reading
// any file at run time.
//
//   wrenlow-window-icon ICON.ico OUTPUT.h
//
// The header is rewritten only when its text changes, so an unchanged icon rebuilds nothing.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct Failure {
  std::string text;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot open " + path.string()};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

Image first_ico_image(const std::vector<std::uint8_t>& ico) {
  // ICONDIR: reserved 0, type 1, count; then 16-byte ICONDIRENTRY rows.
  if (ico.size() < 6 + 16 || le16(&ico[0]) != 0 || le16(&ico[2]) != 1 || le16(&ico[4]) == 0) {
    throw Failure{"not an icon file with at least one image"};
  }
  const std::uint8_t* entry = &ico[6];
  const std::uint32_t width = entry[0] == 0 ? 256 : entry[0];
  const std::uint32_t height = entry[1] == 0 ? 256 : entry[1];
  const std::uint32_t size = le32(entry + 8);
  const std::uint32_t offset = le32(entry + 12);
  if (offset > ico.size() || size > ico.size() - offset) throw Failure{"the first image lies outside the file"};

  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < sizeof kPngSignature || std::memcmp(&ico[offset], kPngSignature, sizeof kPngSignature) != 0) {
    throw Failure{"the first image is not stored as PNG"};
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, &ico[offset], size)) {
    throw Failure{std::string("cannot read the first image: ") + image.message};
  }
  image.format = PNG_FORMAT_RGBA;
  Image out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw Failure{"cannot decode the first image: " + message};
  }
  if (out.width != width || out.height != height) {
    throw Failure{"the first image's size does not match its directory entry"};
  }
  return out;
}

std::string header_text(const Image& image) {
  std::ostringstream out;
  out << "#pragma once\n\n"
         "// Generated at build time from the first image of icons/icon.ico; do not edit.\n\n"
         "#include <cstdint>\n\n"
         "namespace wrenlow::config::generated {\n\n"
      << "inline constexpr int kDefaultWindowIconWidth = " << image.width << ";\n"
      << "inline constexpr int kDefaultWindowIconHeight = " << image.height << ";\n"
      << "inline constexpr std::uint8_t kDefaultWindowIconRgba[" << image.rgba.size() << "] = {";
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(image.rgba[i]) << ',';
  }
  out << "\n};\n\n}  // namespace wrenlow::config::generated\n";
  return out.str();
}

void write_if_changed(const std::filesystem::path& path, const std::string& text) {
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored)) {
    const std::vector<std::uint8_t> old = read_file(path);
    if (std::string(old.begin(), old.end()) == text) return;
  }
  std::filesystem::create_directories(path.parent_path());
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw Failure{"cannot write " + temporary.string()};
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ICON.ico OUTPUT.h\n", argv[0]);
    return 2;
  }
  try {
    write_if_changed(argv[2], header_text(first_ico_image(read_file(argv[1]))));
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "wrenlow-window-icon: %s: %s\n", argv[1], failure.text.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wrenlow-window-icon: %s: %s\n", argv[1], error.what());
  }
  return 1;
}
