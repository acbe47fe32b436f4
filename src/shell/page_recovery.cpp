/*
 * Decides whether to reload or to ask after a page's process ended, and builds the window's texts.
 * Only the detail and the way-out button depend on whether closing ends the program.
 */
#include "shell/page_recovery.h"

namespace wrenlow::shell {

PageRecovery::Answer PageRecovery::page_ended(Clock::time_point now) {
  // With a reload at t=0, an end at t=30 s gives Ask without moving last_reload_. An end at t=90 s
  // reloads and restarts the minute.
  if (last_reload_ && now - *last_reload_ < kRepeatWindow) return Answer::Ask;
  last_reload_ = now;
  return Answer::Reload;
}

PageLostTexts page_lost_texts(std::string_view product, bool closing_ends_program) {
  const std::string name(product);
  PageLostTexts texts;
  texts.notice = "The " + name + " page stopped unexpectedly and was reloaded.";
  texts.question = "The " + name + " page stopped again.";
  texts.reload = "Reload";
  if (closing_ends_program) {
    texts.detail = "It stopped twice within a minute, so it was not reloaded. Reload it to try once more, or quit " +
                   name + " and start it again.";
    texts.way_out = "Quit " + name;
  } else {
    texts.detail =
        "It stopped twice within a minute, so it was not reloaded. Reload it to try once more, or close "
        "this window.";
    texts.way_out = "Close window";
  }
  return texts;
}

}  // namespace wrenlow::shell
