#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/tray_icon.h"

namespace wrenlow::shell {

// Where a tray icon image was written: an icon theme folder and the icon's name in it (the file
// name without ".png"), the two things a StatusNotifierItem publishes.
struct TrayIconFile {
  std::string folder;
  std::string name;
};

// Status notifier hosts load icons by name from a folder, so the tray's pixels become a PNG file.
// The folder is `base_dir`/`folder`, private to the user (0700; an existing one must be a directory
// of this user and not a link); `base_dir` is created where missing. The name is derived from the
// pixels, so instances of the program share one file and another image never overwrites it; the
// file is replaced atomically.
Result<TrayIconFile> write_tray_icon_file(const IconImage& icon, const std::string& base_dir, std::string_view folder);

// The same in the first of `base_dirs` where it can be done (the runtime folder may be missing or
// read-only, say); where none can, in a new private folder under `temporary_dir`. The error,
// when even that fails, names every folder tried.
Result<TrayIconFile> write_tray_icon_file_in_first(const IconImage& icon, std::span<const std::string> base_dirs,
                                                   const std::string& temporary_dir, std::string_view folder);

}  // namespace wrenlow::shell
