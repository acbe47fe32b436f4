/*
 * Exposes one shared KeyValueStores to the page as the load, get, set, delete and save commands.
 * initialize builds the store set in a folder named after the application identifier under
 * data_home_. When data_home_ holds an error, it passes that error on, so every load fails with
 * it. It then wraps each entry of kCommands through sync_plugin_command. Each body takes its
 * arguments with the Arg descriptors below, stops at the first one that fails, and turns the
 * store's answer into JSON.
 */
#include "shell/plugins/store_plugin.h"

#include <cstdint>
#include <utility>

#include "shell/plugins/plugin_call.h"

namespace wrenlow::shell {
namespace {

// Example: 3 gives 3; -1, 2.5, true and "3" are refused.
Result<std::uint64_t> decode_store_id(const Json& value) {
  // Parsed text gives non-negative integers as unsigned; values built in code may be signed.
  if (value.is_number_unsigned() || (value.is_number_integer() && value >= 0)) return value.get<std::uint64_t>();
  return fail("expected the id of an open store (a whole number)");
}

const Arg<std::uint64_t> kRid = decoded_arg<std::uint64_t>("rid", &decode_store_id);
const Arg<std::string> kKey = text_arg("key");
const Arg<std::string> kPath = text_arg("path");
// Any JSON is taken as it is; the depth and size limits are left to KeyValueStores::set.
const Arg<Json> kValue{"value", [](const Json& value, const CallSite&) -> Result<Json> { return value; }};

Result<Json> load(KeyValueStores& stores, const PluginCall& call) {
  auto path = call.arg(kPath);
  if (!path) return fail(path.error());
  auto id = stores.load(*path);
  if (!id) return fail(id.error());
  return Json(*id);
}

Result<Json> get(KeyValueStores& stores, const PluginCall& call) {
  auto rid = call.arg(kRid);
  if (!rid) return fail(rid.error());
  auto key = call.arg(kKey);
  if (!key) return fail(key.error());
  auto value = stores.get(*rid, *key);
  if (!value) return fail(value.error());
  // exists tells a missing key apart from a stored null, since both give value null.
  return Json{{"exists", value->has_value()}, {"value", value->value_or(nullptr)}};
}

Result<Json> set(KeyValueStores& stores, const PluginCall& call) {
  auto rid = call.arg(kRid);
  if (!rid) return fail(rid.error());
  auto key = call.arg(kKey);
  if (!key) return fail(key.error());
  auto value = call.arg(kValue);
  if (!value) return fail(value.error());
  if (auto stored = stores.set(*rid, *key, std::move(*value)); !stored) return fail(stored.error());
  return Json(nullptr);
}

Result<Json> remove(KeyValueStores& stores, const PluginCall& call) {
  auto rid = call.arg(kRid);
  if (!rid) return fail(rid.error());
  auto key = call.arg(kKey);
  if (!key) return fail(key.error());
  auto existed = stores.remove(*rid, *key);
  if (!existed) return fail(existed.error());
  return Json(*existed);
}

Result<Json> save(KeyValueStores& stores, const PluginCall& call) {
  auto rid = call.arg(kRid);
  if (!rid) return fail(rid.error());
  if (auto saved = stores.save(*rid); !saved) return fail(saved.error());
  return Json(nullptr);
}

using StoreBody = Result<Json> (*)(KeyValueStores&, const PluginCall&);

// The page's "delete" runs remove.
constexpr std::pair<std::string_view, StoreBody> kCommands[] = {
    {"load", &load}, {"get", &get}, {"set", &set}, {"delete", &remove}, {"save", &save},
};

}  // namespace

Result<void> StorePlugin::initialize(PluginSetup& setup) {
  const AppContext& context = setup.context();
  if (context.config == nullptr) return fail("the application context has no configuration");
  // Copying the Result keeps data_home_'s error as the folder's reason when there is no data
  // folder.
  Result<std::string> folder = data_home_;
  if (folder) *folder += "/" + std::string(context.config->identifier);
  stores_ = std::make_shared<KeyValueStores>(files_, std::move(folder));

  for (const auto& [command, body] : kCommands) {
    // Each handler holds its own copy of the shared pointer, so the store set lives as long as any
    // registered command does.
    auto handler = [stores = stores_, body](const PluginCall& call) { return body(*stores, call); };
    if (auto added = setup.command(command, sync_plugin_command(handler)); !added) return added;
  }
  return {};
}

}  // namespace wrenlow::shell
