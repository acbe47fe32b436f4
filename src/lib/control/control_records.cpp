#include "lib/control/control_records.h"

#include <array>
#include <string_view>

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kActionRecord = "struct ControlAction";
constexpr std::string_view kRegionRecord = "struct Region";

std::string at_element(std::string message, std::size_t index) {
  message += " at element ";
  message += std::to_string(index);
  return message;
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

// The field's value from the object form, or from position `index` of the array form.
Result<const json*> field(const json& element, std::string_view record, std::string_view name, std::size_t index) {
  if (element.is_array()) return &element[index];
  const auto found = element.find(name);
  if (found == element.end()) return fail("missing field `" + std::string(name) + "` in " + std::string(record));
  return &*found;
}

Result<std::string> text_field(const json& element, std::string_view record, std::string_view name, std::size_t index) {
  auto value = field(element, record, name, index);
  if (!value) return fail(std::move(value.error()));
  if (!(*value)->is_string())
    return fail(invalid_type(**value, "a string") + " for field `" + std::string(name) + "` of " + std::string(record));
  return (*value)->get<std::string>();
}

Result<double> number_field(const json& element, std::string_view record, std::string_view name, std::size_t index) {
  auto value = field(element, record, name, index);
  if (!value) return fail(std::move(value.error()));
  if (!(*value)->is_number())
    return fail(invalid_type(**value, "a number") + " for field `" + std::string(name) + "` of " + std::string(record));
  return (*value)->get<double>();
}

Status check_shape(const json& element, std::string_view record, std::size_t fields) {
  if (element.is_object()) return {};
  if (!element.is_array()) return fail(invalid_type(element, record));
  if (element.size() != fields)
    return fail("invalid length " + std::to_string(element.size()) + ", expected " + std::string(record) + " with " +
                std::to_string(fields) + " elements");
  return {};
}

Result<ControlAction> decode_action(const json& element) {
  if (auto shape = check_shape(element, kActionRecord, 2); !shape) return fail(std::move(shape.error()));
  auto kind = text_field(element, kActionRecord, "kind", 0);
  if (!kind) return fail(std::move(kind.error()));
  auto config = field(element, kActionRecord, "config", 1);
  if (!config) return fail(std::move(config.error()));
  return ControlAction{std::move(*kind), **config};
}

Result<Region> decode_region(const json& element) {
  if (auto shape = check_shape(element, kRegionRecord, 5); !shape) return fail(std::move(shape.error()));
  auto id = text_field(element, kRegionRecord, "id", 0);
  if (!id) return fail(std::move(id.error()));
  Region region{std::move(*id)};
  constexpr std::array<std::pair<std::string_view, double Region::*>, 4> kNumbers{
      {{"x", &Region::x}, {"y", &Region::y}, {"width", &Region::width}, {"height", &Region::height}}};
  for (std::size_t i = 0; i < kNumbers.size(); ++i) {
    auto number = number_field(element, kRegionRecord, kNumbers[i].first, i + 1);
    if (!number) return fail(std::move(number.error()));
    region.*kNumbers[i].second = *number;
  }
  return region;
}

template <class Record, class Decode>
Result<std::vector<Record>> decode_list(const json& value, Decode decode) {
  if (!value.is_array()) return fail(invalid_type(value, "a list"));
  std::vector<Record> records;
  records.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto record = decode(value[i]);
    if (!record) return fail(at_element(std::move(record.error()), i));
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

Result<std::vector<ControlAction>> decode_control_actions(const json& value) {
  return decode_list<ControlAction>(value, decode_action);
}

Result<std::vector<Region>> decode_regions(const json& value) { return decode_list<Region>(value, decode_region); }

void to_json(json& out, const ControlActionsResult& result) {
  out = json{{"executed", result.executed}, {"skipped", result.skipped}, {"errors", result.errors}};
}

}  // namespace wrenlow
