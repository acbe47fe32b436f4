#include <gtest/gtest.h>

#include "fakes/compressed_asset_set.h"
#include "shell/app_context.h"

namespace wrenlow {
namespace {

TEST(BuildContext, assemblesTheConfigurationIconAndTheGivenAssetSet) {
  testing::CompressedAssetSet files;
  files.add("/index.html", "<p>start</p>");
  const assets::AssetSet& set = files.set();

  const AppContext context = build_context(set);

  EXPECT_EQ(context.config, &config::app_config());
  EXPECT_EQ(context.package, &config::package_info());
  EXPECT_EQ(context.assets, &set);
  EXPECT_EQ(context.default_window_icon.rgba.size(), 1024u);
  EXPECT_EQ(context.default_window_icon.rgba.data(), config::default_window_icon().rgba.data());
}

}  // namespace
}  // namespace wrenlow
