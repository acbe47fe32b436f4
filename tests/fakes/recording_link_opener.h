#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/link_opener.h"

namespace wrenlow::testing {

class RecordingLinkOpener final : public LinkOpener {
 public:
  std::vector<std::string> opened;
  std::optional<std::string> error;

  Status open_with_default_handler(const std::string& url) override {
    if (error) return fail(*error);
    opened.push_back(url);
    return {};
  }
};

}  // namespace wrenlow::testing
