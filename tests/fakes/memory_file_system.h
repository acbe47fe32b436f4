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

  Result<BoundedRead> read_regular_file(const std::string& path, std::size_t max_bytes) override {
    if (unreadable.contains(path)) return fail("cannot open " + path + ": Permission denied");
    if (not_regular.contains(path)) return BoundedRead{BoundedRead::Found::not_regular, {}};
    const auto found = files.find(path);
    if (found == files.end()) return BoundedRead{};
    if (found->second.size() > max_bytes) return BoundedRead{BoundedRead::Found::too_large, {}};
    return BoundedRead{BoundedRead::Found::content, found->second};
  }

  Result<bool> rename_if_free(const std::string& from, const std::string& to) override {
    if (rename_failure) return fail(*rename_failure);
    if (files.contains(to) || not_regular.contains(to)) return false;
    if (not_regular.erase(from) > 0) {
      not_regular.insert(to);
      return true;
    }
    auto node = files.extract(from);
    if (node.empty()) return fail("cannot rename " + from + " to " + to + ": No such file or directory");
    node.key() = to;
    files.insert(std::move(node));
    return true;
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
  std::set<std::string> not_regular;  // a FIFO or a folder in the file's place
  std::optional<std::string> rename_failure;
  std::optional<std::string> write_failure;
  int writes = 0;
};

}  // namespace wrenlow::testing
