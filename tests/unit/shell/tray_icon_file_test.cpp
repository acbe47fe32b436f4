/*
 * Tests that write_tray_icon_file turns an RGBA IconImage into a PNG inside a private folder below
 * a given base, and that write_tray_icon_file_in_first tries several bases in order before falling
 * back to a fresh temporary folder. Each test works in its own RuntimeFolder, reads permissions
 * with lstat so links are not followed, and decodes the written PNG with GdkPixbuf to compare
 * pixels. The file name depends on the image: equal images share a name, and different pixels or a
 * different shape give another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include "gtk/gdk_tray_icon_file.h"
#include "gtk/gtk_handles.h"

namespace wrenlow::shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder standing in for the user's runtime folder; removed with its contents.
class RuntimeFolder {
 public:
  // g_dir_make_tmp fills in the XXXXXX and creates the folder; if that fails, path_ is empty.
  RuntimeFolder() {
    GCharPtr made(g_dir_make_tmp("wrenlow-tray-XXXXXX", nullptr));
    path_ = made ? made.get() : "";
  }
  // remove_all with an error_code does not throw, so a failed cleanup cannot escape the
  // destructor.
  ~RuntimeFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copying is deleted so that only one object removes the folder.
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A 3 x 2 image whose pixels all differ, with some transparency.
IconImage sample_icon() {
  // Six pixels of four bytes each: red rises by 40 per pixel, green falls by as much, blue is 7
  // and alpha runs from 128 to 133; pixel 2, for instance, is 80, 175, 7, 130.
  IconImage icon{3, 2, {}};
  for (int i = 0; i < 6; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 40);
    icon.rgba.insert(icon.rgba.end(), {v, static_cast<std::uint8_t>(255 - v), 7, static_cast<std::uint8_t>(128 + i)});
  }
  return icon;
}

// Returns only the permission bits; lstat describes a link itself, not what it points to.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Returns empty for a file that cannot be loaded or has no alpha channel, so such a PNG never
// equals the sample.
std::vector<std::uint8_t> decoded_rgba(const std::string& png) {
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
  if (!pixbuf || !gdk_pixbuf_get_has_alpha(pixbuf.get())) return {};
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  std::vector<std::uint8_t> rgba;
  // Row padding is dropped: each row starts at y * stride, but only width * 4 of its bytes are
  // pixels.
  for (int y = 0; y < height; ++y) rgba.insert(rgba.end(), pixels + y * stride, pixels + y * stride + width * 4);
  return rgba;
}

TEST(TrayIconFile, writesThePixelsAsAPngInAPrivateFolderCreatingItsBase) {
  RuntimeFolder runtime;
  const IconImage icon = sample_icon();

  // The base folder does not exist yet, so the call must create it as well as tray-icons below it.
  auto file = write_tray_icon_file(icon, runtime.path() + "/com.example.app", "tray-icons");

  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->folder, runtime.path() + "/com.example.app/tray-icons");
  // Owner-only modes: 0700 for the folder and 0600 for the PNG.
  EXPECT_EQ(mode_of(file->folder), 0700u);
  const std::string png = file->folder + "/" + file->name + ".png";
  EXPECT_EQ(mode_of(png), 0600u);
  EXPECT_EQ(decoded_rgba(png), icon.rgba);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(file->folder), fs::directory_iterator()),
            std::vector<fs::path>{png})
      << "no temporary file is left behind";
}

TEST(TrayIconFile, theSameImageKeepsItsNameAndAnotherImageGetsItsOwn) {
  RuntimeFolder runtime;
  IconImage other = sample_icon();
  // Flipping the lowest bit of byte 5 turns pixel 1's green value from 215 into 214.
  other.rgba[5] ^= 1;
  // The same bytes laid out as 2 x 3, so the name must depend on the size and not only on the
  // pixels.
  const IconImage transposed{2, 3, sample_icon().rgba};

  auto first = write_tray_icon_file(sample_icon(), runtime.path(), "app");
  auto again = write_tray_icon_file(sample_icon(), runtime.path(), "app");
  auto changed = write_tray_icon_file(other, runtime.path(), "app");
  auto reshaped = write_tray_icon_file(transposed, runtime.path(), "app");

  ASSERT_TRUE(first && again && changed && reshaped);
  EXPECT_EQ(first->name, again->name);
  EXPECT_NE(first->name, changed->name);
  EXPECT_NE(first->name, reshaped->name);
  EXPECT_EQ(decoded_rgba(first->folder + "/" + first->name + ".png"), sample_icon().rgba);
}

TEST(TrayIconFile, makesAnExistingFolderOfTheUserPrivate) {
  RuntimeFolder runtime;
  const std::string folder = runtime.path() + "/app";
  // Made with 0755 to show that an existing folder is narrowed to 0700 rather than left as found.
  ASSERT_EQ(g_mkdir(folder.c_str(), 0755), 0);

  auto file = write_tray_icon_file(sample_icon(), runtime.path(), "app");

  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(TrayIconFile, refusesAFolderThatIsALinkOrAFile) {
  RuntimeFolder runtime;
  const std::string elsewhere = runtime.path() + "/elsewhere";
  ASSERT_EQ(g_mkdir(elsewhere.c_str(), 0700), 0);
  // The link points at a real folder, so anything written through it would show up in elsewhere.
  fs::create_directory_symlink(elsewhere, runtime.path() + "/linked");
  ASSERT_TRUE(g_file_set_contents((runtime.path() + "/plain").c_str(), "x", 1, nullptr));

  for (const char* folder : {"linked", "plain"}) {
    auto file = write_tray_icon_file(sample_icon(), runtime.path(), folder);
    EXPECT_FALSE(file.has_value()) << folder;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was written through the link";
}

TEST(TrayIconFile, refusesAnImageWhosePixelsDoNotMatchItsSize) {
  RuntimeFolder runtime;
  // 15 bytes for a 2 x 2 image that needs 16, an empty image, and a negative width even with 16
  // bytes are all refused.
  for (const IconImage& icon : {IconImage{2, 2, std::vector<std::uint8_t>(15)}, IconImage{0, 0, {}},
                                IconImage{-1, 4, std::vector<std::uint8_t>(16)}}) {
    EXPECT_FALSE(write_tray_icon_file(icon, runtime.path(), "app").has_value()) << icon.width << "x" << icon.height;
  }
  // A refused image leaves no folder behind.
  EXPECT_FALSE(fs::exists(runtime.path() + "/app"));
}

TEST(TrayIconFile, fallsBackToTheNextFolderThatCanBeMadeAndLastToAFreshTemporaryOne) {
  RuntimeFolder root;
  // A file where a folder should be: nothing can be made below it, not even by root.
  const std::string blocked = root.path() + "/not-a-folder";
  ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "x", 1, nullptr));
  const std::string usable = root.path() + "/cache/com.example.app";
  const std::string temporary = root.path() + "/tmp";
  ASSERT_EQ(g_mkdir(temporary.c_str(), 0700), 0);

  // The first base lies below a regular file and cannot be made, so the second is used and the
  // temporary folder stays empty.
  const std::string first_fails[] = {blocked + "/com.example.app", usable};
  auto file = write_tray_icon_file_in_first(sample_icon(), first_fails, temporary, "tray-icons");
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->folder, usable + "/tray-icons");
  EXPECT_TRUE(fs::is_empty(temporary));

  // When every base fails, a new folder whose name starts with wrenlow- is made in the temporary
  // root with mode 0700, and tray-icons goes inside it.
  const std::string all_fail[] = {blocked + "/a", blocked + "/b"};
  file = write_tray_icon_file_in_first(sample_icon(), all_fail, temporary, "tray-icons");
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(fs::path(file->folder).parent_path().parent_path(), fs::path(temporary));
  EXPECT_EQ(fs::path(file->folder).parent_path().filename().string().substr(0, 8), "wrenlow-");
  EXPECT_EQ(mode_of(fs::path(file->folder).parent_path().string()), 0700u);
  EXPECT_TRUE(fs::exists(file->folder + "/" + file->name + ".png"));

  // With the temporary root itself a file, every attempt fails, and the error names both the first
  // failed base and that root.
  auto none = write_tray_icon_file_in_first(sample_icon(), all_fail, blocked, "tray-icons");
  ASSERT_FALSE(none.has_value());
  EXPECT_NE(none.error().find(blocked + "/a"), std::string::npos) << none.error();
  EXPECT_NE(none.error().find("cannot create a folder in " + blocked), std::string::npos) << none.error();
}

}  // namespace
}  // namespace wrenlow::shell
