/*
 * Writes a tray icon's RGBA pixels as a PNG into a private folder so a status notifier host can
 * load it by name. write_tray_icon_file checks the image and folders, makes or checks the private
 * folder, encodes the PNG and names it by a hash of the image, then writes it.
 * write_tray_icon_file_in_first tries each base folder in turn and falls back to a new temporary
 * folder, joining the errors of every attempt.
 */
#include "gtk/gdk_tray_icon_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gtk/gtk_handles.h"

namespace wrenlow::shell {

namespace {

struct ChecksumFree {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
using ChecksumPtr = std::unique_ptr<GChecksum, ChecksumFree>;

std::string system_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Creates `path` as a folder only this user can enter, or checks that the one there is ours.
Status make_private_folder(const std::string& path) {
  // A new folder is created with 0700 (less any umask bits); an existing one falls through to the
  // checks below.
  if (g_mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return fail(system_error("cannot create the tray icon folder " + path, errno));
  struct stat info {};
  // lstat does not follow links, so a symbolic link in this place fails the folder check below
  // instead of being trusted as its target.
  if (lstat(path.c_str(), &info) != 0) return fail(system_error("cannot inspect the tray icon folder " + path, errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    return fail("the tray icon folder " + path + " is not a folder of this user");
  // An existing folder of this user with wider rights is narrowed to 0700; a folder that is
  // already 0700 is left untouched.
  if ((info.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0)
    return fail(system_error("cannot make the tray icon folder " + path + " private", errno));
  return {};
}

// A name that changes with the image: its size and pixels, hashed.
std::string icon_name(const IconImage& icon) {
  ChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  // The size goes into the hash so that images with the same bytes but another shape differ: 16x64
  // and 32x32 both hold 4096 bytes but hash "16x64:" and "32x32:" first.
  const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height) + ":";
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(size.data()), static_cast<gssize>(size.size()));
  g_checksum_update(checksum.get(), icon.rgba.data(), static_cast<gssize>(icon.rgba.size()));
  // The first 16 hex digits of the SHA-256 digest, for example "tray-icon-" followed by 16
  // characters.
  return "tray-icon-" + std::string(g_checksum_get_string(checksum.get())).substr(0, 16);
}

Result<std::string> encode_png(const IconImage& icon) {
  // The pixbuf borrows the pixels without copying and frees nothing (no destroy function); rows
  // are packed tightly, 4 bytes per pixel.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                        icon.height, icon.width * 4, nullptr, nullptr));
  if (!pixbuf) return fail("cannot hold the tray icon image");
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", &raw_error, nullptr)) {
    GErrorPtr error(raw_error);
    return fail(std::string("cannot encode the tray icon as PNG: ") + (error ? error->message : "unknown error"));
  }
  // The encoded bytes are copied into the returned string, and GLib's buffer is freed when `owned`
  // goes out of scope.
  GCharPtr owned(buffer);
  return std::string(buffer, length);
}

}  // namespace

Result<TrayIconFile> write_tray_icon_file(const IconImage& icon, const std::string& base_dir, std::string_view folder) {
  if (!icon.valid()) return fail("the tray icon image is empty or its pixels do not match its size");
  if (base_dir.empty() || folder.empty()) return fail("no folder for the tray icon");
  if (g_mkdir_with_parents(base_dir.c_str(), 0700) != 0)
    return fail(system_error("cannot create the folder " + base_dir, errno));

  TrayIconFile file;
  GCharPtr path(g_build_filename(base_dir.c_str(), std::string(folder).c_str(), nullptr));
  file.folder = path.get();
  if (auto made = make_private_folder(file.folder); !made) return fail(made.error());

  auto png = encode_png(icon);
  if (!png) return fail(png.error());
  file.name = icon_name(icon);
  GCharPtr png_path(g_build_filename(file.folder.c_str(), (file.name + ".png").c_str(), nullptr));
  GError* raw_error = nullptr;
  // CONSISTENT writes a temporary file and renames it over the old one, so a host never reads a
  // half-written icon; the file is 0600.
  if (!g_file_set_contents_full(png_path.get(), png->data(), static_cast<gssize>(png->size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(std::string("cannot write the tray icon: ") + (error ? error->message : "unknown error"));
  }
  return file;
}

Result<TrayIconFile> write_tray_icon_file_in_first(const IconImage& icon, std::span<const std::string> base_dirs,
                                                   const std::string& temporary_dir, std::string_view folder) {
  std::string tried;
  for (const std::string& base : base_dirs) {
    auto file = write_tray_icon_file(icon, base, folder);
    if (file) return file;
    // Errors are joined with "; ", so two failing bases give "first; second", and a later failure
    // appends a third.
    tried += (tried.empty() ? "" : "; ") + file.error();
  }
  // A folder of its own, made afresh (0700) under a name nobody else can have taken.
  GCharPtr pattern(g_build_filename(temporary_dir.c_str(), "wrenlow-XXXXXX", nullptr));
  // g_mkdtemp_full replaces the XXXXXX in `pattern` in place, so pattern.get() is the new folder's
  // path below.
  if (g_mkdtemp_full(pattern.get(), 0700) == nullptr)
    return fail(tried + (tried.empty() ? "" : "; ") +
                system_error("cannot create a folder in " + temporary_dir, errno));
  auto file = write_tray_icon_file(icon, pattern.get(), folder);
  if (!file) return fail(tried + (tried.empty() ? "" : "; ") + file.error());
  return file;
}

}  // namespace wrenlow::shell
