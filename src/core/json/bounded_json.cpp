/*
 * Parses JSON through nlohmann's SAX interface into an ordered_json value. It keeps a stack of
 * pointers to the containers still open instead of recursing, and refuses a container past the
 * depth limit, or a repeated key, as soon as the reader reaches it. The builder keeps the first
 * reason for refusal, and take() turns it into the error text. json_depth measures an already
 * built value with an explicit work list.
 */
#include "core/json/bounded_json.h"

#include <string>
#include <utility>
#include <vector>

namespace wrenlow {
namespace {

using Json = nlohmann::ordered_json;

// Builds the value as nlohmann's own reader does, with an explicit stack of open containers,
// and stops the reader at the first container too deep or key given twice.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return add(Json(value)); }
  bool string(Json::string_t& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return add(Json(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    // key is only called inside an object, so the top of the stack is that object. Emplacing a
    // null placeholder both detects the duplicate and reserves the member that the next value
    // fills.
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [slot, inserted] = members.emplace(name, nullptr);
    if (!inserted) {
      // Dumping the name as JSON quotes and escapes it, and replaces bad UTF-8 instead of
      // throwing.
      error_ = "the key " + Json(name).dump(-1, ' ', false, Json::error_handler_t::replace) +
               " is given twice in one object";
      return false;
    }
    member_ = &slot->second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = std::string("it is not valid JSON: ") + e.what();
    return false;
  }

  Result<Json> take() && {
    if (!error_.empty()) return fail(std::move(error_));
    return std::move(root_);
  }
  void refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

 private:
  // Puts a finished value where the reader is: the root, the next element of the open array, or
  // the member whose key was read last.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    // Pointers on the stack stay valid because a parent gets no new element while a child of it is
    // still open.
    Json* container = open_.back();
    if (container->is_array()) {
      auto& elements = container->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Json&& container) {
    // With max_depth 2, "[[1]]" opens two arrays, but "[[[1]]]" fails at its third open because
    // two are already open.
    if (open_.size() >= max_depth_) {
      error_ = "it nests deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  Json root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string error_;
};

}  // namespace

Result<Json> parse_bounded_json(std::string_view text, std::size_t max_depth) {
  BoundedBuilder builder(max_depth);
  const bool read = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                    /*strict=*/true);
  // refuse keeps any reason the builder already set, so this generic text appears only when the
  // reader stopped without one.
  if (!read) builder.refuse("it is not valid JSON");
  return std::move(builder).take();
}

std::size_t json_depth(const Json& value, std::size_t limit) {
  // Depth-first over the containers, each paired with its own depth.
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    // Scalars add no level, and each container is one deeper than the depth it was pushed with, so
    // [[1]] yields 2.
    if (!node->is_structured()) continue;
    ++depth;
    if (depth > deepest) deepest = depth;
    // Returns as soon as the limit is passed instead of walking the rest of the value.
    if (deepest > limit) return limit + 1;
    for (const Json& child : *node)
      if (child.is_structured()) pending.emplace_back(&child, depth);
  }
  return deepest;
}

}  // namespace wrenlow
