/*
 * Tests the key-value store layer and the plug-in that exposes it to the page. KeyValueStores is
 * built from a file system and a folder, or a failed folder result. Its load opens a named file
 * and returns a numeric id, which is reused for the same name. get, set and remove work in memory
 * and only save writes to the file. The KeyValueStores tests use an in-memory fake whose fields
 * inject read, write and rename failures and count writes. The plug-in tests run the same calls
 * through a harness on the real disk under a temporary home.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/memory_file_system.h"
#include "fakes/plugin_harness.h"
#include "fakes/temporary_home.h"
#include "shell/plugins/key_value_stores.h"
#include "shell/plugins/store_plugin.h"
#include "platform/linux/posix_file_system.h"
#include "platform/linux/user_folders.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;
using shell::KeyValueStores;
using shell::kMaxStoreBytes;
using shell::kMaxStoreValueDepth;
using testing::MemoryFileSystem;

// The folder every fake store opens in. kSettingsPath is the file that
// load("wrenlow-desktop.json") resolves to there, so tests read results straight from the fake's
// files map under this key.
constexpr const char* kFolder = "/data/com.example.app";
constexpr const char* kSettingsPath = "/data/com.example.app/wrenlow-desktop.json";

// Reads a whole file byte for byte, in binary mode so there is no newline translation. A file that
// cannot be opened gives an empty string, not a failure.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// store_file_name accepts a single path component. It refuses anything empty, absolute, "." or
// "..", or containing a slash, a backslash or a NUL, and anything over 255 bytes. The error quotes
// the name and then gives the reason. "a..b.json" is accepted: only a separator or the whole name
// ".." is refused.
TEST(StoreFileName, acceptsPlainFileNamesAndRefusesEverythingThatCouldLeaveTheFolder) {
  for (std::string_view name : {"wrenlow-desktop.json", "settings", ".settings.json", "a..b.json", "x y.json"})
    EXPECT_TRUE(shell::store_file_name(name)) << name;

  // Each refused name paired with a fragment that its error must contain.
  struct Refused {
    std::string name;
    std::string_view reason;
  };
  // The NUL case is built with an explicit length of 7 so the string keeps the bytes after the x.
  // 256 'a's is one byte past the 255 limit.
  const Refused refused[] = {
      {"", "it is empty"},
      {"/etc/passwd", "it is an absolute path"},
      {"/", "it is an absolute path"},
      {"..", "it is not a file name"},
      {".", "it is not a file name"},
      {"../wrenlow-desktop.json", "it names a folder"},
      {"sub/../../x.json", "it names a folder"},
      {"sub/x.json", "it names a folder"},
      {"x.json/", "it names a folder"},
      {"..\\x.json", "it names a folder"},
      {std::string("x\0.json", 7), "NUL"},
      {std::string(256, 'a'), "longer than 255 bytes"},
  };
  for (const Refused& r : refused) {
    auto result = shell::store_file_name(r.name);
    ASSERT_FALSE(result) << r.name;
    // The expected prefix is built from r.name as it stands, so for the NUL case the error must
    // carry the raw NUL byte too.
    EXPECT_NE(result.error().find("The store path \"" + r.name + "\" is refused: "), std::string::npos)
        << result.error();
    EXPECT_NE(result.error().find(r.reason), std::string::npos) << result.error();
  }
}

// Every JSON type, including null and nested objects, must survive set, save, destruction of the
// stores and a fresh load from the same fake file system.
TEST(KeyValueStores, keepsValuesOfEveryJsonTypeAcrossASaveAndANewLoad) {
  auto files = std::make_shared<MemoryFileSystem>();
  const json values = {{"text", "b7c1"},     {"number", 42.5},        {"flag", true},
                       {"nothing", nullptr}, {"list", {1, "two", 3}}, {"record", {{"nested", {{"deep", "value"}}}}}};
  {
    KeyValueStores stores(files, std::string(kFolder));
    auto id = stores.load("wrenlow-desktop.json");
    ASSERT_TRUE(id) << id.error();
    for (const auto& [key, value] : values.items()) ASSERT_TRUE(stores.set(*id, key, value));
    ASSERT_TRUE(stores.save(*id));
  }
  KeyValueStores reopened(files, std::string(kFolder));
  auto id = reopened.load("wrenlow-desktop.json");
  ASSERT_TRUE(id) << id.error();
  for (const auto& [key, value] : values.items()) {
    // get gives a Result around an optional. The outer result fails only for an unknown id, while
    // a key that is not there gives an empty optional, as "absent" shows below.
    auto got = reopened.get(*id, key);
    ASSERT_TRUE(got && got->has_value()) << key;
    EXPECT_EQ(**got, value) << key;
  }
  auto missing = reopened.get(*id, "absent");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

// set only changes memory, so files->writes stays 0. save then writes one key per line with a
// two-space indent, each value in compact form, and a final newline. Removing every key saves as
// "{}\n".
TEST(KeyValueStores, writesOneKeyALineWithCompactValuesOnlyWhenSaved) {
  auto files = std::make_shared<MemoryFileSystem>();
  KeyValueStores stores(files, std::string(kFolder));
  auto id = stores.load("wrenlow-desktop.json");
  ASSERT_TRUE(id);
  ASSERT_TRUE(stores.set(*id, "installationId", "0f6e0c1e-3b7a-4d2a-9c55-5a1b2c3d4e5f"));
  ASSERT_TRUE(stores.set(*id, "selectedControlProfileId", json{{"ids", {1, 2}}}));
  EXPECT_EQ(files->writes, 0);

  ASSERT_TRUE(stores.save(*id));

  EXPECT_EQ(files->files.at(kSettingsPath),
            "{\n"
            "  \"installationId\": \"0f6e0c1e-3b7a-4d2a-9c55-5a1b2c3d4e5f\",\n"
            "  \"selectedControlProfileId\": {\"ids\":[1,2]}\n"
            "}\n");
  ASSERT_TRUE(stores.remove(*id, "installationId") && stores.remove(*id, "selectedControlProfileId"));
  ASSERT_TRUE(stores.save(*id));
  EXPECT_EQ(files->files.at(kSettingsPath), "{}\n");
}

// A value nested `depth` levels deep: [[[...0...]]].
json nested(std::size_t depth) {
  // Starting from 0, each pass wraps the value in a one-element array, so nested(2) is [[0]] and
  // nested(depth) has depth arrays around the 0.
  json value = 0;
  for (std::size_t i = 0; i < depth; ++i) value = json::array({std::move(value)});
  return value;
}

// A value at exactly the depth limit is kept. A value one level deeper, or far deeper, is refused,
// and so is one whose save would pass the byte limit; each refusal leaves the store untouched.
TEST(KeyValueStores, boundsHowDeepAValueNestsAndHowMuchAStoreHolds) {
  auto files = std::make_shared<MemoryFileSystem>();
  KeyValueStores stores(files, std::string(kFolder));
  auto id = stores.load("wrenlow-desktop.json");
  ASSERT_TRUE(id && stores.set(*id, "kept", "as it was"));

  // nested(kMaxStoreValueDepth) is the deepest value allowed. Because it is saved compactly, each
  // level adds only a bracket on each side.
  ASSERT_TRUE(stores.set(*id, "deepest", nested(kMaxStoreValueDepth)));
  ASSERT_TRUE(stores.save(*id));
  // In proportion: a value 64 levels deep takes two bytes a level, not a line of indent.
  EXPECT_LT(files->files.at(kSettingsPath).size(), 4 * kMaxStoreValueDepth + 64);
  // The file as saved now is the baseline: after every refused set below, the next save must
  // reproduce it byte for byte.
  const std::string saved = files->files.at(kSettingsPath);

  struct Case {
    const char* what;
    json value;
    std::string error;
  };
  // The messages give the limits as 64 levels and 1048576 bytes. In the size case the projected
  // total is the saved file plus kMaxStoreBytes x's plus 11 bytes. Those 11 are the comma, the
  // newline, two spaces, "k" with its two quotes, the colon, a space and the value's two quotes.
  // So the limit is checked against the whole file, not the value alone.
  const Case cases[] = {
      {"one level too deep", nested(kMaxStoreValueDepth + 1),
       "The value for \"k\" nests deeper than 64 levels; the store has been left as it was."},
      {"far too deep", nested(20000),
       "The value for \"k\" nests deeper than 64 levels; the store has been left as it was."},
      {"too large", std::string(kMaxStoreBytes, 'x'),
       // The file as it is, with `,\n  "k": "x...x"` before its closing brace.
       "The value for \"k\" would make the store " + std::to_string(saved.size() + kMaxStoreBytes + 11) +
           " bytes, more than the 1048576 it may hold; the store has been left as it was."},
  };
  for (const Case& c : cases) {
    auto refused = stores.set(*id, "k", c.value);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.error) << c.what;
    // After each refused set, "k" is still absent, so a refusal leaves no partial value behind.
    EXPECT_FALSE(stores.get(*id, "k")->has_value()) << c.what;
  }
  EXPECT_EQ(stores.get(*id, "kept")->value(), "as it was");
  ASSERT_TRUE(stores.save(*id));
  EXPECT_EQ(files->files.at(kSettingsPath), saved);
}

// On load, files named after the store's file plus a dot and a suffix are deleted, whether
// half-written or empty. A leftover named after another store stays, and the store's own file is
// read as usual.
TEST(KeyValueStores, openingAStoreRemovesWhatCutShortSavesLeftBesideIt) {
  auto files = std::make_shared<MemoryFileSystem>();
  files->files[kSettingsPath] = R"({"installationId": "a"})";
  files->files[std::string(kSettingsPath) + ".Ab3dE9"] = R"({"installationId": "half-writ)";
  files->files[std::string(kSettingsPath) + ".zz0011"] = "";
  files->files[std::string(kFolder) + "/other.json.Ab3dE9"] = "another store's";
  KeyValueStores stores(files, std::string(kFolder));

  auto id = stores.load("wrenlow-desktop.json");

  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(stores.get(*id, "installationId")->value(), "a");
  std::vector<std::string> left;
  for (const auto& [path, content] : files->files) left.push_back(path);
  // Only other.json's leftover and the store file itself remain, listed in the fake's own order.
  EXPECT_EQ(left, (std::vector<std::string>{std::string(kFolder) + "/other.json.Ab3dE9", kSettingsPath}));
}

// remove answers true when the key was there and false on a second call. The next save writes the
// file without the key.
TEST(KeyValueStores, deleteReportsWhetherTheKeyWasThereAndTheSaveDropsIt) {
  auto files = std::make_shared<MemoryFileSystem>();
  files->files[kSettingsPath] = R"({"installationId": "a", "selectedControlProfileId": "set-1"})";
  KeyValueStores stores(files, std::string(kFolder));
  auto id = stores.load("wrenlow-desktop.json");
  ASSERT_TRUE(id);

  EXPECT_EQ(stores.remove(*id, "selectedControlProfileId"), Result<bool>(true));
  EXPECT_EQ(stores.remove(*id, "selectedControlProfileId"), Result<bool>(false));
  ASSERT_TRUE(stores.save(*id));
  EXPECT_EQ(json::parse(files->files.at(kSettingsPath)), json({{"installationId", "a"}}));
}

// load returns the same id for a name already open, so a change made through the first id is seen
// through the second. A different name gets a different id.
TEST(KeyValueStores, loadingTheSameNameAgainGivesTheSameOpenStore) {
  auto files = std::make_shared<MemoryFileSystem>();
  KeyValueStores stores(files, std::string(kFolder));
  auto first = stores.load("wrenlow-desktop.json");
  ASSERT_TRUE(first && stores.set(*first, "k", "v"));
  auto second = stores.load("wrenlow-desktop.json");
  auto other = stores.load("other.json");
  ASSERT_TRUE(second && other);
  EXPECT_EQ(*second, *first);
  EXPECT_NE(*other, *first);
  EXPECT_EQ(stores.get(*second, "k")->value(), "v");
}

// What the stores told the user.
struct Reports {
  std::vector<std::string> lines;
  // Returns a Report callback that appends each line here. The callback holds this pointer, so the
  // Reports must outlive every stores object given it.
  KeyValueStores::Report recorder() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

// Each case puts a different kind of damage in the store file's place, and load must still
// succeed. The damaged entry is renamed to the file name plus ".damaged" and one line giving the
// reason is reported. A fresh "{}\n" is written in the old place and the store starts empty.
TEST(KeyValueStores, aDamagedFileIsSetAsideSaidOnceAndTheStoreStartsEmptyAndKeepsLaterSaves) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nullopt: a FIFO or a folder in the file's place
    std::string_view says;
  };
  const std::string aside = std::string(kSettingsPath) + ".damaged";
  // Each failure has its own wording: unparsable text, a top level that is not an object, nesting
  // past 512 levels (600 brackets here), a repeated key, and a file above the 1048576-byte limit.
  const Case cases[] = {
      {"truncated", R"({"installationId": "a", )", "it is not valid JSON"},
      {"empty", "", "it is not valid JSON"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "it is not valid JSON"},
      {"an array", R"(["installationId"])", "it does not hold a JSON object"},
      {"a text", "\"text\"", "it does not hold a JSON object"},
      {"nested too deep", std::string(600, '[') + std::string(600, ']'), "it nests deeper than 512 levels"},
      {"a key twice", R"({"installationId": "a", "installationId": "b"})",
       "the key \"installationId\" is given twice in one object"},
      {"over the limit", "{\"k\": \"" + std::string(kMaxStoreBytes, 'x') + "\"}",
       "it is larger than the 1048576 bytes a store may hold"},
      {"not a regular file", std::nullopt, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = std::make_shared<MemoryFileSystem>();
    // A nullopt case marks the path in not_regular instead of giving it content, so the fake
    // treats it as something other than a regular file.
    if (c.content)
      files->files[kSettingsPath] = *c.content;
    else
      files->not_regular.insert(kSettingsPath);
    Reports reports;
    KeyValueStores stores(files, std::string(kFolder), reports.recorder());

    auto id = stores.load("wrenlow-desktop.json");

    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(reports.lines,
              std::vector<std::string>{"The store file " + std::string(kSettingsPath) + " could not be used (" +
                                       std::string(c.says) + "); it has been set aside as " + aside +
                                       " and the store starts again empty."});
    // The aside keeps exactly what was there: the same bytes, or the same non-regular entry under
    // the new name.
    if (c.content)
      EXPECT_EQ(files->files.at(aside), *c.content);
    else
      EXPECT_TRUE(files->not_regular.contains(aside));
    EXPECT_EQ(files->files.at(kSettingsPath), "{}\n");
    EXPECT_FALSE(stores.get(*id, "installationId")->has_value());

    // The user's next choice is kept, and is there after a restart, which says nothing more.
    ASSERT_TRUE(stores.set(*id, "selectedControlProfileId", "set-2"));
    ASSERT_TRUE(stores.save(*id));
    // Loading the same name again in this stores object returns the id it already has.
    EXPECT_EQ(stores.load("wrenlow-desktop.json"), Result<std::uint64_t>(*id));
    // The restarted stores share the same Reports. The final count of one therefore shows that
    // neither the second load nor the restart reported anything.
    KeyValueStores restarted(files, std::string(kFolder), reports.recorder());
    auto again = restarted.load("wrenlow-desktop.json");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(restarted.get(*again, "selectedControlProfileId")->value(), "set-2");
    EXPECT_EQ(reports.lines.size(), 1u);
  }
}

// Existing asides are never overwritten. With .damaged and .damaged-2 taken, the new damaged file
// goes to .damaged-3, and the report names that path.
TEST(KeyValueStores, aDamagedFileNeverReplacesAnEarlierDamagedCopy) {
  auto files = std::make_shared<MemoryFileSystem>();
  const std::string path = kSettingsPath;
  files->files[path + ".damaged"] = "first";
  files->files[path + ".damaged-2"] = "second";
  files->files[path] = "third";
  Reports reports;
  KeyValueStores stores(files, std::string(kFolder), reports.recorder());

  ASSERT_TRUE(stores.load("wrenlow-desktop.json"));

  EXPECT_EQ(files->files.at(path + ".damaged"), "first");
  EXPECT_EQ(files->files.at(path + ".damaged-2"), "second");
  EXPECT_EQ(files->files.at(path + ".damaged-3"), "third");
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_TRUE(reports.lines[0].ends_with("set aside as " + path + ".damaged-3 and the store starts again empty."))
      << reports.lines[0];
}

// When the rename fails, load fails with an error that names both the damage and the rename
// failure. The file keeps its content, nothing is written and nothing is reported, so the data is
// not swapped for an empty store.
TEST(KeyValueStores, aDamagedFileThatCannotBeSetAsideFailsTheLoadAndStaysAsItWas) {
  auto files = std::make_shared<MemoryFileSystem>();
  files->files[kSettingsPath] = "{";
  files->rename_failure = "cannot rename: Read-only file system";
  Reports reports;
  KeyValueStores stores(files, std::string(kFolder), reports.recorder());

  auto id = stores.load("wrenlow-desktop.json");

  ASSERT_FALSE(id);
  EXPECT_EQ(id.error(), "The store file " + std::string(kSettingsPath) +
                            " cannot be used (it is not valid JSON) nor set aside: cannot rename: Read-only file "
                            "system; it has been left as it is.");
  EXPECT_EQ(files->files.at(kSettingsPath), "{");
  EXPECT_EQ(files->writes, 0);
  EXPECT_TRUE(reports.lines.empty());
}

// A read failure fails the load with the fake's error text after the path. The failure is not
// remembered, so after unreadable is cleared the next load reads the file.
TEST(KeyValueStores, anUnreadableFileFailsTheLoadAndALaterLoadTriesAgain) {
  auto files = std::make_shared<MemoryFileSystem>();
  files->files[kSettingsPath] = R"({"installationId": "a"})";
  files->unreadable.insert(kSettingsPath);
  KeyValueStores stores(files, std::string(kFolder));

  auto refused = stores.load("wrenlow-desktop.json");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The store file " + std::string(kSettingsPath) + " cannot be read: cannot open " +
                                 std::string(kSettingsPath) + ": Permission denied");

  files->unreadable.clear();
  auto id = stores.load("wrenlow-desktop.json");
  ASSERT_TRUE(id);
  EXPECT_EQ(stores.get(*id, "installationId")->value(), "a");
}

TEST(KeyValueStores, reportsFailedSavesUnknownIdsAndAMissingFolder) {
  auto files = std::make_shared<MemoryFileSystem>();
  KeyValueStores stores(files, std::string(kFolder));
  auto id = stores.load("wrenlow-desktop.json");
  ASSERT_TRUE(id);
  // write_failure makes the fake's writes fail with this text, and save puts it after the store
  // file's path in its own error.
  files->write_failure = "cannot write " + std::string(kSettingsPath) + ": No space left on device";
  auto saved = stores.save(*id);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "The store file " + std::string(kSettingsPath) + " could not be saved: cannot write " +
                               kSettingsPath + ": No space left on device");

  // Each of get, set, remove and save answers the same message, naming the id, when given an id
  // that load never returned.
  EXPECT_EQ(stores.get(99, "k").error(), "No store is open with the id 99.");
  EXPECT_EQ(stores.set(99, "k", 1).error(), "No store is open with the id 99.");
  EXPECT_EQ(stores.remove(99, "k").error(), "No store is open with the id 99.");
  EXPECT_EQ(stores.save(99).error(), "No store is open with the id 99.");

  // Here the second constructor argument is a failed result rather than a folder. The stores
  // object is still built, and load reports the store name followed by the folder error.
  KeyValueStores homeless(files, fail("cannot find the user's home folder (HOME is not set to an absolute path)"));
  EXPECT_EQ(homeless.load("wrenlow-desktop.json").error(),
            "The store \"wrenlow-desktop.json\" cannot be opened: cannot find the user's home folder (HOME is not set "
            "to an absolute path)");
}

// The plug-in on the real disk, called the way the page calls it.
class StorePluginTest : public ::testing::Test {
 protected:
  // The plug-in gets the real POSIX file system and the data folder found from the environment.
  // harness_.add must succeed before harness_.call can reach its commands.
  void SetUp() override {
    plugin_ = std::make_unique<shell::StorePlugin>(make_posix_file_system(), user_data_home());
    ASSERT_TRUE(harness_.add(*plugin_));
  }

  // Where stores go by default: .local/share under the temporary home, then the app identifier.
  // followsXdgDataHome shows that XDG_DATA_HOME takes the place of this default.
  std::filesystem::path store_folder() const {
    return home_.path() / ".local/share" / std::string(config::kIdentifier);
  }

  testing::TemporaryHome home_;  // before the plug-in, which reads the folder when made
  testing::PluginHarness harness_;
  std::unique_ptr<shell::StorePlugin> plugin_;
};

// The page sees load's id as an unsigned number, set's answer as null and delete's as whether the
// key was there. get answers {exists, value}, so a stored null differs from a missing key. Nothing
// reaches the disk until save.
TEST_F(StorePluginTest, answersTheCommandsInThePagesShapesAndWritesTheFileInTheDataFolder) {
  auto rid = harness_.call("plugin:store|load", {{"path", "wrenlow-desktop.json"}});
  ASSERT_TRUE(rid) << rid.error();
  ASSERT_TRUE(rid->is_number_unsigned());

  EXPECT_EQ(harness_.call("plugin:store|get", {{"rid", *rid}, {"key", "installationId"}}),
            Result<json>(json{{"exists", false}, {"value", nullptr}}));
  EXPECT_EQ(harness_.call("plugin:store|set", {{"rid", *rid}, {"key", "installationId"}, {"value", "id-1"}}),
            Result<json>(nullptr));
  EXPECT_EQ(harness_.call("plugin:store|set", {{"rid", *rid}, {"key", "stale"}, {"value", nullptr}}),
            Result<json>(nullptr));
  EXPECT_EQ(harness_.call("plugin:store|get", {{"rid", *rid}, {"key", "stale"}}),
            Result<json>(json{{"exists", true}, {"value", nullptr}}));
  EXPECT_EQ(harness_.call("plugin:store|delete", {{"rid", *rid}, {"key", "stale"}}), Result<json>(true));
  EXPECT_EQ(harness_.call("plugin:store|delete", {{"rid", *rid}, {"key", "stale"}}), Result<json>(false));
  EXPECT_FALSE(std::filesystem::exists(store_folder() / "wrenlow-desktop.json"));
  EXPECT_EQ(harness_.call("plugin:store|save", {{"rid", *rid}}), Result<json>(nullptr));

  const auto file = store_folder() / "wrenlow-desktop.json";
  EXPECT_EQ(read_text(file), "{\n  \"installationId\": \"id-1\"\n}\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The saved file is open only to its owner (0600), and so is the folder (0700).
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store_folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Nothing but the store itself is left behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store_folder()), {}), 1);
}

// Each refused path fails at load with the refusal message, and nothing is created on disk, not
// even .local under the home.
TEST_F(StorePluginTest, refusesPathsThatLeaveTheStoreFolderAndWritesNothing) {
  for (std::string_view path : {"../escape.json", "/tmp/escape.json", "..", "sub/x.json"}) {
    auto answer = harness_.call("plugin:store|load", {{"path", path}});
    ASSERT_FALSE(answer) << path;
    EXPECT_TRUE(answer.error().starts_with("The store path \"" + std::string(path) + "\" is refused: "))
        << answer.error();
  }
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".local"));
}

// The damaged-file handling on the real disk, including a FIFO and a folder in the file's place.
// After a restart, the saved choice is read back and no second aside appears.
TEST_F(StorePluginTest, setsADamagedFileAsideOnTheDiskAndKeepsTheNextChoiceAcrossARestart) {
  const auto file = store_folder() / "wrenlow-desktop.json";
  const auto aside = store_folder() / "wrenlow-desktop.json.damaged";
  struct Case {
    const char* name;
    std::function<void()> make;  // puts the damaged file in place
  };
  const Case cases[] = {
      {"truncated", [&] { std::ofstream(file) << "{\"installationId\": "; }},
      {"over the limit", [&] { std::ofstream(file) << "{\"k\": \"" << std::string(2 * kMaxStoreBytes, 'x') << "\"}"; }},
      // Reading a FIFO would wait for a writer that never comes.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the folder for each case stops an earlier case's .damaged from pushing this one to
    // .damaged-2, which the last check would catch.
    std::filesystem::remove_all(store_folder());
    std::filesystem::create_directories(store_folder());
    c.make();
    // symlink_status reads the entry's own type (regular file, FIFO or folder), so the aside can
    // be checked to be of the same kind afterwards.
    const auto damaged_type = std::filesystem::symlink_status(file).type();

    {
      // This plug-in and harness live only in this block, so they are destroyed before `restarted`
      // is made, as when the program quits.
      shell::StorePlugin plugin(make_posix_file_system(), user_data_home());
      testing::PluginHarness harness;
      ASSERT_TRUE(harness.add(plugin));
      auto rid = harness.call("plugin:store|load", {{"path", "wrenlow-desktop.json"}});
      ASSERT_TRUE(rid) << rid.error();
      EXPECT_EQ(std::filesystem::symlink_status(aside).type(), damaged_type);
      EXPECT_EQ(read_text(file), "{}\n");
      ASSERT_TRUE(
          harness.call("plugin:store|set", {{"rid", *rid}, {"key", "selectedControlProfileId"}, {"value", "set-2"}}));
      ASSERT_TRUE(harness.call("plugin:store|save", {{"rid", *rid}}));
    }
    shell::StorePlugin restarted(make_posix_file_system(), user_data_home());
    testing::PluginHarness harness;
    ASSERT_TRUE(harness.add(restarted));
    auto rid = harness.call("plugin:store|load", {{"path", "wrenlow-desktop.json"}});
    ASSERT_TRUE(rid) << rid.error();
    EXPECT_EQ(harness.call("plugin:store|get", {{"rid", *rid}, {"key", "selectedControlProfileId"}}),
              Result<json>(json{{"exists", true}, {"value", "set-2"}}));
    // The "{}\n" written at the first load, then saved with the choice, is read at the restart
    // without being set aside again.
    EXPECT_FALSE(std::filesystem::exists(store_folder() / "wrenlow-desktop.json.damaged-2"));
  }
}

// With XDG_DATA_HOME set, the store folder is that path plus the identifier, with no .local/share
// part.
TEST_F(StorePluginTest, followsXdgDataHome) {
  const auto data = home_.path() / "elsewhere";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  shell::StorePlugin plugin(make_posix_file_system(), user_data_home());
  testing::PluginHarness harness;
  ASSERT_TRUE(harness.add(plugin));

  auto rid = harness.call("plugin:store|load", {{"path", "wrenlow-desktop.json"}});
  ASSERT_TRUE(rid);
  ASSERT_TRUE(harness.call("plugin:store|save", {{"rid", *rid}}));
  EXPECT_EQ(read_text(data / std::string(config::kIdentifier) / "wrenlow-desktop.json"), "{}\n");
}

// Argument errors use the shell's "invalid args" wording. A missing key, a negative or fractional
// rid, and a set without a value are all refused, though a null value is accepted, as the set of
// "stale" shows. A well-formed rid that names no store gets the stores' own message.
TEST_F(StorePluginTest, reportsBadArgumentsWithTheShellsTexts) {
  EXPECT_EQ(harness_.call("plugin:store|load", json::object()).error(),
            "invalid args `path` for command `plugin:store|load`: command plugin:store|load missing required key path");
  EXPECT_EQ(harness_.call("plugin:store|get", {{"rid", -1}, {"key", "k"}}).error(),
            "invalid args `rid` for command `plugin:store|get`: expected the id of an open store (a whole number)");
  EXPECT_EQ(harness_.call("plugin:store|get", {{"rid", 1.5}, {"key", "k"}}).error(),
            "invalid args `rid` for command `plugin:store|get`: expected the id of an open store (a whole number)");
  EXPECT_EQ(harness_.call("plugin:store|set", {{"rid", 1}, {"key", "k"}}).error(),
            "invalid args `value` for command `plugin:store|set`: command plugin:store|set missing required key value");
  EXPECT_EQ(harness_.call("plugin:store|save", {{"rid", 7}}).error(), "No store is open with the id 7.");
}

}  // namespace
}  // namespace wrenlow
