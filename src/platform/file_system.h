#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace wrenlow {

// What read_regular_file found at a path.
struct BoundedRead {
  enum class Found { content, missing, too_large, not_regular };
  Found found = Found::missing;
  std::string content;  // the whole file, when found is content
};

// The few file operations the stores and the launch-at-login entry need. Paths are absolute.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole file, or nullopt when there is no file at `path`; a text when it exists but
  // cannot be read (permissions, a folder in its place, an I/O error).
  [[nodiscard]] virtual Result<std::optional<std::string>> read_file(const std::string& path) = 0;

  // The whole file when it is a regular file of at most `max_bytes`. Reads no more than one byte
  // past the limit, and never waits on a FIFO or device in the file's place (not_regular). A
  // text when it exists but cannot be opened or read.
  [[nodiscard]] virtual Result<BoundedRead> read_regular_file(const std::string& path, std::size_t max_bytes) = 0;

  // Renames `from` to `to` when nothing is at `to` yet; false, with both left as they were, when
  // something is.
  [[nodiscard]] virtual Result<bool> rename_if_free(const std::string& from, const std::string& to) = 0;

  // Creates or replaces the file so that at every moment, a crash included, it holds either its
  // old content or `content` whole. Missing parent folders are created, private to the user.
  [[nodiscard]] virtual Status replace_file(const std::string& path, std::string_view content) = 0;

  // Removes the file; a file that does not exist is not an error.
  [[nodiscard]] virtual Status remove_file(const std::string& path) = 0;

  // Removes what replacements of `path` that never finished (the process was killed mid-way)
  // left beside it: their temporary files. Only for a path no other writer is replacing now.
  [[nodiscard]] virtual Status remove_leftover_temporaries(const std::string& path) = 0;
};

}  // namespace wrenlow
