/*
 * Local files through POSIX calls, with no state of its own. replace_file creates missing folders
 * through make_folders, writes a mkostemp temporary beside the target, syncs and closes it,
 * renames it over the target and syncs the folder. remove_leftover_temporaries deletes temporaries
 * an interrupted replace left, recognised by is_temporary_of. The readers tell a missing file
 * apart from a failure, and read_regular_file also bounds the size.
 */
#include "platform/linux/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wrenlow {
namespace {

// Owns one descriptor and closes it on destruction; copying is disabled so it is never closed
// twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports close's own failure (on some file systems the last write error).
  int close_now() {
    // fd_ is cleared even when close fails, so the destructor does not close it again.
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

std::string error_text(int error) { return std::strerror(error); }

// mkostemp's six-character suffix: letters and digits only.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
bool is_temporary_of(std::string_view entry, std::string_view file) {
  if (entry.size() != file.size() + kTemporarySuffix.size() || !entry.starts_with(file)) return false;
  entry.remove_prefix(file.size());
  if (entry.front() != '.') return false;
  for (const char c : entry.substr(1))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p with mode 0700 for the folders it creates.
Status make_folders(const std::string& folder) {
  // An existing folder is accepted as it is; its mode is left unchanged.
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return fail("cannot create the folder " + folder + ": a file of that name exists");
  }
  // The recursion stops at "/" or "."; "a/b" first makes "a", whose parent is ".".
  if (folder != "/" && folder != ".") {
    if (auto parent = make_folders(folder_of(folder)); !parent) return parent;
  }
  // EEXIST is accepted, since the folder may have appeared since the stat.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create the folder " + folder + ": " + error_text(errno));
  return {};
}

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(error_text(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

class PosixFileSystem final : public FileSystem {
 public:
  // A missing file is an empty optional, not an error; any other open or read failure fails.
  Result<std::optional<std::string>> read_file(const std::string& path) override {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
      if (errno == ENOENT) return std::optional<std::string>();
      return fail("cannot open " + path + ": " + error_text(errno));
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail("cannot read " + path + ": " + error_text(errno));
      }
      content.append(buffer, static_cast<std::size_t>(got));
    }
    return std::optional<std::string>(std::move(content));
  }

  // Answers not_regular for a directory, FIFO or device, and too_large when the stated size or the
  // bytes actually read exceed max_bytes.
  Result<BoundedRead> read_regular_file(const std::string& path, std::size_t max_bytes) override {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
      if (errno == ENOENT) return BoundedRead{};
      return fail("cannot open " + path + ": " + error_text(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail("cannot read " + path + ": " + error_text(errno));
    if (!S_ISREG(info.st_mode)) return BoundedRead{BoundedRead::Found::not_regular, {}};
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return BoundedRead{BoundedRead::Found::too_large, {}};
    // The size may change while reading: read one byte past the limit to notice a file that grew.
    std::string content(max_bytes + 1, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
      const ssize_t got = ::read(fd.get(), content.data() + length, content.size() - length);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail("cannot read " + path + ": " + error_text(errno));
      }
      length += static_cast<std::size_t>(got);
    }
    // With max_bytes 10 the buffer holds 11; reading all 11 means the file grew past the limit.
    if (length > max_bytes) return BoundedRead{BoundedRead::Found::too_large, {}};
    content.resize(length);
    return BoundedRead{BoundedRead::Found::content, std::move(content)};
  }

  // True when renamed, false when `to` already exists; the check and the rename are one step where
  // renameat2 supports it.
  Result<bool> rename_if_free(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS)
      return fail("cannot rename " + from + " to " + to + ": " + error_text(errno));
    // A file system without RENAME_NOREPLACE: this program is the only writer of its folder.
    struct stat info {};
    // lstat counts any existing entry, even a dangling symbolic link, as taken.
    if (::lstat(to.c_str(), &info) == 0) return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
      return fail("cannot rename " + from + " to " + to + ": " + error_text(errno));
    return true;
  }

  Status replace_file(const std::string& path, std::string_view content) override {
    const std::string folder = folder_of(path);
    const auto failed = [&](const std::string& reason) { return fail("cannot write " + path + ": " + reason); };
    if (auto made = make_folders(folder); !made) return failed(made.error());

    // The temporary file sits beside the target so that the rename stays on one file system.
    std::string temporary = path + std::string(kTemporarySuffix);
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    // mkostemp creates the file with mode 0600 and fills in the X's in `name`.
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) return failed(error_text(errno));
    // temporary now holds the actual name, which discard and the rename need.
    temporary.assign(name.data());
    // Every failure after the temporary exists removes it before reporting.
    const auto discard = [&](const std::string& reason) {
      ::unlink(temporary.c_str());
      return failed(reason);
    };
    if (auto written = write_all(fd.get(), content); !written) return discard(written.error());
    if (::fsync(fd.get()) != 0) return discard(error_text(errno));
    // close is checked since it can report a write error the earlier calls did not.
    if (fd.close_now() != 0) return discard(error_text(errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return discard(error_text(errno));

    // Flush the folder, so the rename itself survives a power loss.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already in place here; only its durability is in doubt.
    if (!dir || ::fsync(dir.get()) != 0) return failed("the folder could not be flushed: " + error_text(errno));
    return {};
  }

  // A file that is already gone counts as removed.
  Status remove_file(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove " + path + ": " + error_text(errno));
    return {};
  }

  Status remove_leftover_temporaries(const std::string& path) override {
    const std::string folder = folder_of(path);
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const std::string file = path.substr(path.rfind('/') + 1);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
      if (errno == ENOENT) return {};
      return fail("cannot list " + folder + ": " + error_text(errno));
    }
    std::vector<std::string> leftovers;
    // Names are collected first and unlinked after closedir, so the listing is not changed while
    // it is read.
    while (const dirent* entry = ::readdir(listing))
      if (is_temporary_of(entry->d_name, file)) leftovers.emplace_back(entry->d_name);
    ::closedir(listing);
    // Stops at the first removal that fails; names removed meanwhile by someone else are skipped.
    for (const std::string& name : leftovers) {
      const std::string leftover = folder + "/" + name;
      if (::unlink(leftover.c_str()) != 0 && errno != ENOENT)
        return fail("cannot remove " + leftover + ": " + error_text(errno));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_posix_file_system() { return std::make_unique<PosixFileSystem>(); }

}  // namespace wrenlow
