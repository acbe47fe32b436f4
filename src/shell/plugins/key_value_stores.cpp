/*
 * Keeps named stores of JSON objects in memory and mirrors each one to a file in one folder. load
 * validates the name, reuses an open store by name, or reads its file and classifies it with
 * damage_of. A damaged file is set aside before the store gets the next id, counted up from 1.
 * get, set and remove work only on the in-memory document found by id. save writes that document
 * in its store_file_text form through the FileSystem.
 */
#include "shell/plugins/key_value_stores.h"

#include <cstdio>
#include <utility>

#include "core/json/bounded_json.h"

namespace wrenlow::shell {

namespace {

// Enough names for every damaged copy a user could plausibly collect.
constexpr int kMaxDamagedCopies = 100;

// Used when no report function is given; each message becomes one line prefixed with "wrenlow: ".
void report_to_stderr(const std::string& text) { std::fprintf(stderr, "wrenlow: %s\n", text.c_str()); }

// Why the file's content cannot be a store, or nullopt when it can (with the document set).
std::optional<std::string> damage_of(const BoundedRead& read, nlohmann::ordered_json& document) {
  // A missing file is not damage: the caller's document stays the empty object it passed in, so
  // the store starts empty and nothing is renamed.
  switch (read.found) {
    case BoundedRead::Found::missing:
      return std::nullopt;
    case BoundedRead::Found::too_large:
      return "it is larger than the " + std::to_string(kMaxStoreBytes) + " bytes a store may hold";
    case BoundedRead::Found::not_regular:
      return std::string("it is not a regular file");
    case BoundedRead::Found::content:
      break;
  }
  auto parsed = parse_bounded_json(read.content);
  // Every invalid-JSON error is cut to its common prefix, so the report reads the same whatever
  // the parser's detail; other parse errors pass on whole.
  if (!parsed && parsed.error().starts_with("it is not valid JSON")) return std::string("it is not valid JSON");
  if (!parsed) return parsed.error();
  if (!parsed->is_object()) return std::string("it does not hold a JSON object");
  document = std::move(*parsed);
  return std::nullopt;
}

}  // namespace

// An empty report function is replaced by report_to_stderr, so report_ can always be called.
KeyValueStores::KeyValueStores(std::shared_ptr<FileSystem> files, Result<std::string> folder, Report report)
    : files_(std::move(files)), folder_(std::move(folder)), report_(report ? std::move(report) : &report_to_stderr) {}

// The checks run in order and the first reason wins; empty comes first, which keeps name.front()
// safe below. Example: "notes.json" is returned as it is, "/x" is refused as absolute, "a/b" and
// "a\b" as naming a folder, and a 256-byte name as too long.
Result<std::string> store_file_name(std::string_view name) {
  const std::string shown(name);
  const auto refused = [&](std::string_view reason) {
    return fail("The store path \"" + shown + "\" is refused: " + std::string(reason) + ".");
  };
  if (name.empty()) return refused("it is empty");
  if (name.find('\0') != std::string_view::npos) return refused("it contains a NUL character");
  if (name.front() == '/') return refused("it is an absolute path; give a file name");
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return refused("it names a folder; give a plain file name");
  if (name == "." || name == "..") return refused("it is not a file name");
  if (name.size() > 255) return refused("it is longer than 255 bytes");
  return std::string(name);
}

std::string store_file_text(const nlohmann::ordered_json& document) {
  // One key a line, each value on one line: indenting nested values would make the file grow
  // with the square of their depth.
  if (document.empty()) return "{}\n";
  std::string text = "{";
  const char* separator = "\n  ";
  // Example: {"a":1,"b":[2,3]} becomes "{\n  \"a\": 1,\n  \"b\": [2,3]\n}\n". Each key is dumped
  // as a JSON string, so quotes in it are escaped.
  for (const auto& [key, value] : document.items()) {
    text.append(separator).append(nlohmann::ordered_json(key).dump()).append(": ").append(value.dump());
    separator = ",\n  ";
  }
  text.append("\n}\n");
  return text;
}

Result<std::uint64_t> KeyValueStores::load(std::string_view name) {
  auto file_name = store_file_name(name);
  if (!file_name) return fail(file_name.error());
  // An open store is returned without reading its file again, so changes held in memory are kept.
  if (const auto open = ids_by_name_.find(*file_name); open != ids_by_name_.end()) return open->second;
  // Only a name not yet open needs the folder, so a missing folder fails here with the reason
  // given to the constructor.
  if (!folder_) return fail("The store \"" + *file_name + "\" cannot be opened: " + folder_.error());

  const std::string path = *folder_ + "/" + *file_name;
  // Saves cut short by a killed process leave their temporary files; this program is the only
  // writer of its folder (one instance at a time), so none of them is still being written.
  (void)files_->remove_leftover_temporaries(path);
  // Reads at most kMaxStoreBytes; a larger file comes back as too_large, and damage_of turns that
  // into a reason.
  auto read = files_->read_regular_file(path, kMaxStoreBytes);
  if (!read) return fail("The store file " + path + " cannot be read: " + read.error());
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  if (const auto damage = damage_of(*read, document)) {
    // Keeping a damaged file in place would lose every later save; renamed, it loses nothing.
    if (auto aside = set_aside(path, *damage); !aside) return fail(aside.error());
    (void)files_->replace_file(path, store_file_text(document));  // a failure shows at the next save
  }
  // The store is registered only once reading and any setting aside have succeeded, so a failed
  // load leaves no entry behind.
  const std::uint64_t id = next_id_++;
  stores_.emplace(id, Store{path, std::move(document)});
  ids_by_name_.emplace(*file_name, id);
  return id;
}

// Tries "<path>.damaged", then "<path>.damaged-2", up to "<path>.damaged-100". A false from
// rename_if_free means the name is taken, so the next one is tried. An error stops the loop at
// once and leaves the file in place. The report goes out only after a rename succeeds.
Status KeyValueStores::set_aside(const std::string& path, const std::string& damage) {
  for (int copy = 1; copy <= kMaxDamagedCopies; ++copy) {
    const std::string aside = path + ".damaged" + (copy == 1 ? "" : "-" + std::to_string(copy));
    auto renamed = files_->rename_if_free(path, aside);
    if (!renamed)
      return fail("The store file " + path + " cannot be used (" + damage + ") nor set aside: " + renamed.error() +
                  "; it has been left as it is.");
    if (*renamed) {
      report_("The store file " + path + " could not be used (" + damage + "); it has been set aside as " + aside +
              " and the store starts again empty.");
      return {};
    }
  }
  return fail("The store file " + path + " cannot be used (" + damage +
              ") nor set aside: " + std::to_string(kMaxDamagedCopies) +
              " damaged copies are kept beside it already; it has been left as it is.");
}

// Both overloads give a pointer into stores_; std::map keeps it valid while later loads add
// stores.
Result<KeyValueStores::Store*> KeyValueStores::find(std::uint64_t id) {
  const auto found = stores_.find(id);
  if (found == stores_.end()) return fail("No store is open with the id " + std::to_string(id) + ".");
  return &found->second;
}

Result<const KeyValueStores::Store*> KeyValueStores::find(std::uint64_t id) const {
  const auto found = stores_.find(id);
  if (found == stores_.end()) return fail("No store is open with the id " + std::to_string(id) + ".");
  return &found->second;
}

Result<std::optional<nlohmann::ordered_json>> KeyValueStores::get(std::uint64_t id, const std::string& key) const {
  auto store = find(id);
  if (!store) return fail(store.error());
  const auto& document = (*store)->document;
  // A missing key gives an empty optional; a stored null gives an optional holding null.
  const auto value = document.find(key);
  if (value == document.end()) return std::optional<nlohmann::ordered_json>();
  return std::optional<nlohmann::ordered_json>(*value);
}

Status KeyValueStores::set(std::uint64_t id, const std::string& key, nlohmann::ordered_json value) {
  auto store = find(id);
  if (!store) return fail(store.error());
  // The key in JSON form, for messages; the replace handler puts replacement characters in place
  // of invalid UTF-8 instead of throwing.
  const std::string shown_key =
      nlohmann::ordered_json(key).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (json_depth(value, kMaxStoreValueDepth) > kMaxStoreValueDepth)
    return fail("The value for " + shown_key + " nests deeper than " + std::to_string(kMaxStoreValueDepth) +
                " levels; the store has been left as it was.");
  nlohmann::ordered_json& document = (*store)->document;
  // The change is made on a copy and measured in its file form, so a refused value leaves the
  // stored document untouched.
  nlohmann::ordered_json changed = document;
  changed[key] = std::move(value);
  if (const std::size_t size = store_file_text(changed).size(); size > kMaxStoreBytes)
    return fail("The value for " + shown_key + " would make the store " + std::to_string(size) +
                " bytes, more than the " + std::to_string(kMaxStoreBytes) +
                " it may hold; the store has been left as it was.");
  document = std::move(changed);
  return {};
}

Result<bool> KeyValueStores::remove(std::uint64_t id, const std::string& key) {
  auto store = find(id);
  if (!store) return fail(store.error());
  // For an object, erase returns 0 or 1, so a missing key gives false, not an error.
  return (*store)->document.erase(key) > 0;
}

Status KeyValueStores::save(std::uint64_t id) {
  auto store = find(id);
  if (!store) return fail(store.error());
  // Only the file is written; the in-memory document stays as it is whether or not the write
  // succeeds.
  if (auto written = files_->replace_file((*store)->path, store_file_text((*store)->document)); !written)
    return fail("The store file " + (*store)->path + " could not be saved: " + written.error());
  return {};
}

}  // namespace wrenlow::shell
