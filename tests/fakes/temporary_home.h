#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wrenlow::testing {

// A fresh folder that HOME points to while the object lives, with the XDG data and config
// folders unset (so the defaults below HOME apply) unless a test sets them. Restores the
// previous values and removes the folder afterwards.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wrenlow-home-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    for (const char* variable : kVariables) saved_.push_back(read(variable));
    ::setenv("HOME", path_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~TemporaryHome() {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i])
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kVariables[i]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  static std::optional<std::string> read(const char* variable) {
    const char* value = ::getenv(variable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::filesystem::path path_;
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace wrenlow::testing
