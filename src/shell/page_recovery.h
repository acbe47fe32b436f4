#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wrenlow::shell {

// How a window answers the end of its page's web process (a crash, a kill, the memory limit),
// which leaves the window showing its last picture with nothing behind it. The first end is
// mended by reloading the page; an end that comes soon after a reload is not, since reloading
// again would likely end the same way: the user is asked instead.
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Answer { Reload, Ask };

  // An end within this time of the last reload is a repeated one.
  static constexpr std::chrono::seconds kRepeatWindow{60};

  // The page ended at `now`: reload it (the reload counts from now), or ask the user.
  Answer page_ended(Clock::time_point now);
  // The user had the page reloaded at `now`.
  void reloaded(Clock::time_point now) { last_reload_ = now; }

 private:
  std::optional<Clock::time_point> last_reload_;
};

// What the window says about a lost page, with the product's name in it.
struct PageLostTexts {
  std::string notice;    // shown for a while over the reloaded page
  std::string question;  // the message after a repeated end: its first line
  std::string detail;    // and what the user can do
  std::string reload;    // the button that reloads the page
  std::string way_out;   // the button that closes the window (and so, for the main window, the program)
};

// `closing_ends_program`: the window is the one whose close ends the program.
[[nodiscard]] PageLostTexts page_lost_texts(std::string_view product, bool closing_ends_program);

}  // namespace wrenlow::shell
