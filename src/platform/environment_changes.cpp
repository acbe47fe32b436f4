#include "platform/environment_changes.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace wrenlow::platform {
namespace {

std::optional<std::string> value_of(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The first change of a name is the one that knows the user's value.
void record(EnvironmentChanges& changes, const std::string& name, std::optional<std::string> before) {
  if (std::ranges::none_of(changes, [&](const EnvironmentChange& c) { return c.name == name; }))
    changes.push_back({name, std::move(before)});
}

}  // namespace

void set_environment(EnvironmentChanges& changes, const std::string& name, const std::string& value, bool keep_set) {
  auto before = value_of(name);
  if (keep_set && before) return;
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return;
  record(changes, name, std::move(before));
}

void unset_environment(EnvironmentChanges& changes, const std::string& name) {
  auto before = value_of(name);
  if (!before) return;
  if (::unsetenv(name.c_str()) != 0) return;
  record(changes, name, std::move(before));
}

std::vector<std::string> environment_without(const EnvironmentChanges& changes, const char* const* current) {
  std::vector<std::string> out;
  auto changed = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::any_of(changes, [&](const EnvironmentChange& c) { return c.name == name; });
  };
  for (const char* const* entry = current; entry != nullptr && *entry != nullptr; ++entry)
    if (!changed(*entry)) out.emplace_back(*entry);
  for (const EnvironmentChange& change : changes)
    if (change.before) out.push_back(change.name + "=" + *change.before);
  return out;
}

}  // namespace wrenlow::platform
