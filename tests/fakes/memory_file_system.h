#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace wrenlow::testing {

// Files as a map of path to content. Tests can make a path unreadable or the next writes fail,
// and read what was written.
class MemoryFileSystem final : public FileSystem {
 public:
  Result<std::optional<std::string>> read_file(const std::string& path) override {
    if (unreadable.contains(path)) return fail("cannot open " + path + ": Permission denied");
    const auto found = files.find(path);
    if (found == files.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }

  Status replace_file(const std::string& path, std::string_view content) override {
    ++writes;
    if (write_failure) return fail(*write_failure);
    files[path] = std::string(content);
    return {};
  }

  Status remove_file(const std::string& path) override {
    if (write_failure) return fail(*write_failure);
    files.erase(path);
    return {};
  }

  // Temporaries are named as the real file system names them: the path, a dot, six characters.
  Status remove_leftover_temporaries(const std::string& path) override {
    std::erase_if(files, [&](const auto& file) {
      return file.first.size() == path.size() + 7 && file.first.starts_with(path + ".");
    });
    return {};
  }

  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;
  std::optional<std::string> write_failure;
  int writes = 0;
};

}  // namespace wrenlow::testing
