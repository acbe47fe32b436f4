#pragma once

#include <memory>

#include "platform/file_system.h"

namespace wrenlow {

// Files on the local disk. A replacement goes to a temporary file in the same folder, is flushed
// to the disk, renamed over the old file, and the folder itself is flushed, so a crash or power
// loss leaves the old file or the new one, never a mix. New files and folders are private (0600,
// 0700). Thread-safe: it holds no state.
[[nodiscard]] std::unique_ptr<FileSystem> make_posix_file_system();

}  // namespace wrenlow
