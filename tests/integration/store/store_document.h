#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// The documents the writer saves in turn: each generation has its own payload length and fill,
// so a file that mixes two saves, or stops short, is told apart from a whole document.
namespace wrenlow::testing {

inline constexpr const char* kStoreName = "crash.json";

inline std::size_t payload_length(long generation) {
  return 256 * 1024 + static_cast<std::size_t>(generation % 7) * 64 * 1024;
}

inline std::string payload(long generation) {
  return std::string(payload_length(generation), static_cast<char>('a' + generation % 26));
}

// Whether `document` is exactly the document of its own generation.
inline bool is_whole_generation(const nlohmann::ordered_json& document) {
  if (!document.is_object() || !document.contains("generation") || !document["generation"].is_number_integer())
    return false;
  const long generation = document["generation"].get<long>();
  return document.size() == 2 && document.contains("payload") && document["payload"] == payload(generation);
}

}  // namespace wrenlow::testing
