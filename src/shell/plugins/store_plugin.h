#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/plugin.h"
#include "shell/plugins/key_value_stores.h"
#include "platform/file_system.h"

namespace wrenlow::shell {

// The key-value store: JSON object files in the user's data folder, under a folder named after
// the application identifier, opened by the page by file name. Commands (docs/shell-commands.md):
//   plugin:store|load   {path}             -> number, the store's id
//   plugin:store|get    {rid, key}         -> {exists, value}
//   plugin:store|set    {rid, key, value}  -> null
//   plugin:store|delete {rid, key}         -> boolean, whether the key was there
//   plugin:store|save   {rid}              -> null, once the file is written
class StorePlugin final : public Plugin {
 public:
  // `data_home` is the user's data folder, or why it could not be found.
  StorePlugin(std::shared_ptr<FileSystem> files, Result<std::string> data_home)
      : files_(std::move(files)), data_home_(std::move(data_home)) {}

  [[nodiscard]] std::string_view name() const override { return "store"; }
  [[nodiscard]] Result<void> initialize(PluginSetup& setup) override;

 private:
  std::shared_ptr<FileSystem> files_;
  Result<std::string> data_home_;
  std::shared_ptr<KeyValueStores> stores_;
};

}  // namespace wrenlow::shell
