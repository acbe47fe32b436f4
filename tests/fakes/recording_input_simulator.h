/*
 * Input simulators that write into a shared log instead of acting on the system, plus a sleeper
 * that logs its delays into the same log. RecordingInput hands out simulators through a factory,
 * and each simulator copies the settings at creation to decide which calls fail and what the reads
 * answer. Each simulator counts the keys it holds. When it is destroyed, it logs "discard" and a
 * release for whatever is still down, so a test can check the cleanup after an error.
 */
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/control/sleeper.h"
#include "platform/input_simulator.h"

namespace wrenlow::testing {

// What the simulators and the sleeper of one test did, in order: "down Control", "up Tab",
// "sleep 12", "move 501,351", "click", "scroll vertical -4", then at the end of a request
// "discard" followed by "release ..." for every key or button still held.
using InputLog = std::vector<std::string>;

// Character keys become their scalar in hex with at least four digits, so 0x41 gives "U+0041".
// Virtual keys use the table, then the code as a character for digits and letters (0x41 gives
// "A"), then F1 to F12 for 0x70 to 0x7B (0x70 minus 0x6F is 1), and otherwise "vk" plus the
// decimal code.
inline std::string key_label(const Key& key) {
  if (const auto* character = std::get_if<CharacterKey>(&key)) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character->scalar));
    return text;
  }
  static const std::map<std::uint8_t, std::string> kNames{
      {0x08, "Backspace"}, {0x09, "Tab"},   {0x0D, "Return"}, {0x10, "Shift"},    {0x11, "Control"}, {0x12, "Alt"},
      {0x1B, "Escape"},    {0x20, "Space"}, {0x21, "PageUp"}, {0x22, "PageDown"}, {0x23, "End"},     {0x24, "Home"},
      {0x25, "Left"},      {0x26, "Up"},    {0x27, "Right"},  {0x28, "Down"},     {0x2E, "Delete"},  {0x5B, "Windows"}};
  const std::uint8_t code = std::get<VirtualKey>(key).code;
  if (auto found = kNames.find(code); found != kNames.end()) return found->second;
  if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A)) return std::string(1, static_cast<char>(code));
  if (code >= 0x70 && code <= 0x7B) return "F" + std::to_string(code - 0x6F);
  return "vk" + std::to_string(code);
}

// Failures to inject, and what the reads answer.
struct RecordingInputSettings {
  // The counter is incremented before the comparison, so 2 refuses the second key_down of each
  // simulator. An empty optional never matches, and the count starts again in every new simulator.
  std::optional<int> fail_key_down_call;  // 1-based count of key_down calls in one simulator
  std::optional<int> fail_key_up_call;
  std::optional<std::string> scroll_error, move_error, click_error, pointer_error, display_error;
  ScreenPoint pointer{7, 9};
  DisplayArea display{0, 0, 1920, 1080};
};

class RecordingInputSimulator final : public InputSimulator {
 public:
  RecordingInputSimulator(std::shared_ptr<InputLog> log, RecordingInputSettings settings)
      : log_(std::move(log)), settings_(std::move(settings)) {}

  // Held keys are released in the map's label order, once for each press still counted, and the
  // left button comes last.
  ~RecordingInputSimulator() override {
    log_->push_back("discard");
    for (const auto& [label, count] : held_)
      for (int i = 0; i < count; ++i) log_->push_back("release " + label);
    if (button_held_) log_->push_back("release left button");
  }

  Status key_down(const Key& key) override {
    ++key_downs_;
    // A refused call logs nothing and adds nothing to the held keys.
    if (settings_.fail_key_down_call == key_downs_) return fail("key down refused: " + key_label(key));
    log_->push_back("down " + key_label(key));
    ++held_[key_label(key)];
    return {};
  }

  Status key_up(const Key& key) override {
    ++key_ups_;
    if (settings_.fail_key_up_call == key_ups_) return fail("key up refused: " + key_label(key));
    log_->push_back("up " + key_label(key));
    // The entry is dropped when its count returns to zero, so the destructor lists only keys still
    // down.
    if (--held_[key_label(key)] == 0) held_.erase(key_label(key));
    return {};
  }

  Status scroll(std::int32_t steps, ScrollAxis axis) override {
    if (settings_.scroll_error) return fail(*settings_.scroll_error);
    log_->push_back(std::string("scroll ") + (axis == ScrollAxis::Vertical ? "vertical " : "horizontal ") +
                    std::to_string(steps));
    return {};
  }

  Status move_pointer_to(ScreenPoint point) override {
    if (settings_.move_error) return fail(*settings_.move_error);
    log_->push_back("move " + std::to_string(point.x) + "," + std::to_string(point.y));
    // This is stored in the copied settings, so a later pointer_position on this simulator answers
    // the moved point.
    settings_.pointer = point;
    return {};
  }

  Result<ScreenPoint> pointer_position() override {
    if (settings_.pointer_error) return fail(*settings_.pointer_error);
    return settings_.pointer;
  }

  Result<DisplayArea> primary_display() override {
    if (settings_.display_error) return fail(*settings_.display_error);
    return settings_.display;
  }

  Status click_left() override {
    if (settings_.click_error) {
      button_held_ = true;  // like a press that went out and a release that did not
      return fail(*settings_.click_error);
    }
    log_->push_back("click");
    return {};
  }

 private:
  std::shared_ptr<InputLog> log_;
  RecordingInputSettings settings_;
  std::map<std::string, int> held_;
  bool button_held_ = false;
  int key_downs_ = 0;
  int key_ups_ = 0;
};

// Hands out recording simulators that share one log, and a sleeper that writes into it too.
class RecordingInput {
 public:
  std::shared_ptr<InputLog> log = std::make_shared<InputLog>();
  RecordingInputSettings settings;
  std::optional<std::string> create_error;
  int created = 0;

  InputSimulatorFactory factory() {
    // The lambda captures `this`, so it must not outlive this RecordingInput. `settings` is copied
    // at each creation, so a later change affects only simulators made after it.
    return [this]() -> Result<std::unique_ptr<InputSimulator>> {
      if (create_error) return fail(*create_error);
      ++created;
      return std::make_unique<RecordingInputSimulator>(log, settings);
    };
  }

  Sleeper sleeper() {
    // This captures the log by shared pointer, so it stays usable apart from this object. It only
    // records the duration and never waits.
    return [log = log](std::chrono::milliseconds duration) {
      log->push_back("sleep " + std::to_string(duration.count()));
    };
  }
};

}  // namespace wrenlow::testing
