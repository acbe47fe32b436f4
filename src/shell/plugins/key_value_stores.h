#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/file_system.h"

namespace wrenlow::shell {

// What one store may hold: its file's size, and how deep one value may nest.
inline constexpr std::size_t kMaxStoreBytes = std::size_t{1024} * 1024;
inline constexpr std::size_t kMaxStoreValueDepth = 64;

// The page's key-value stores: one JSON object file per name in one folder. A store is read when
// it is first loaded, kept in memory and written only by save(). Loading the same name again
// gives the same store. UI thread only.
class KeyValueStores {
 public:
  // Tells the user something they should know once, such as a damaged file set aside.
  using Report = std::function<void(const std::string&)>;

  // `folder` is an absolute path, or the reason no folder could be found (every load then fails
  // with it). The default report writes to the standard error stream.
  KeyValueStores(std::shared_ptr<FileSystem> files, Result<std::string> folder, Report report = {});

  // The id of the open store `name`, reading its file the first time (a missing file is an
  // empty store) after removing the temporary files of saves that were cut short. A damaged file
  // (larger than kMaxStoreBytes, not a regular file, not a JSON object, nesting too deep, a key
  // given twice) is renamed beside itself ("<name>.damaged", then "<name>.damaged-2" and so on),
  // reported once, and the store starts empty and is saved at once, so that later saves keep
  // what they hold. A file that cannot be read (permissions, I/O error) or set aside fails the
  // load and is left untouched; a later load tries again.
  [[nodiscard]] Result<std::uint64_t> load(std::string_view name);

  // The value under `key`, nullopt when there is none.
  [[nodiscard]] Result<std::optional<nlohmann::ordered_json>> get(std::uint64_t id, const std::string& key) const;
  // Refuses, leaving the store as it was, a value nested deeper than kMaxStoreValueDepth or one
  // that would make the store's file larger than kMaxStoreBytes.
  [[nodiscard]] Status set(std::uint64_t id, const std::string& key, nlohmann::ordered_json value);
  // Whether the key was there.
  [[nodiscard]] Result<bool> remove(std::uint64_t id, const std::string& key);
  // Writes the store's file (store_file_text) in one atomic replacement.
  [[nodiscard]] Status save(std::uint64_t id);

 private:
  struct Store {
    std::string path;
    nlohmann::ordered_json document;
  };
  Result<Store*> find(std::uint64_t id);
  Result<const Store*> find(std::uint64_t id) const;

  Status set_aside(const std::string& path, const std::string& damage);

  std::shared_ptr<FileSystem> files_;
  Result<std::string> folder_;
  Report report_;
  std::map<std::uint64_t, Store> stores_;
  std::map<std::string, std::uint64_t, std::less<>> ids_by_name_;
  std::uint64_t next_id_ = 1;
};

// `name` when it is a plain file name inside the store folder; absolute paths, separators, "."
// and ".." (and NUL bytes) are refused with a text saying so.
[[nodiscard]] Result<std::string> store_file_name(std::string_view name);

// The file form of a store: one key a line, indented by two spaces, each value in its compact
// form, and a final newline; so the file's size stays in proportion to what the store holds.
[[nodiscard]] std::string store_file_text(const nlohmann::ordered_json& document);

}  // namespace wrenlow::shell
