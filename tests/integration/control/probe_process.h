#pragma once

// A probe client (probe_client.cpp) run by a test: started as its own process, read line by
// line, ended by closing its stdin.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foreground_window.h"

extern char** environ;

namespace wrenlow::testing {

struct ProbeEvent {
  std::string device;  // "key" or "button"
  std::string action;  // "press" or "release"
  std::string what;    // first-level keysym name or button number
  int root_x = 0, root_y = 0;
  unsigned long time = 0;
  unsigned keycode = 0, state = 0;  // keys only
  std::string typed;                // keys only: the keysym name the key gives in `state`
};

inline std::string event_text(const ProbeEvent& e) { return e.device + " " + e.action + " " + e.what; }

// One probe client process, started from `program` and ended by closing its stdin.
class Probe {
 public:
  explicit Probe(const std::string& program, const std::string& title = "Control probe",
                 const std::vector<std::string>& options = {}) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(title.c_str())};
    for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = from_child[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    std::istringstream ready(read_line(std::chrono::seconds(30)));
    std::string word;
    ready >> word >> window >> inner.left >> inner.top >> inner.width >> inner.height;
    if (word != "ready") throw std::runtime_error("probe did not get ready: " + word);
  }

  ~Probe() {
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Waits until the probe has reported `count` events, or `timeout` has passed. A window manager
  // that holds pointer events under a grab (openbox does on every click on a client) lets them
  // go only once it has run, which on a loaded machine takes a while.
  void wait_for_events(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (events_.size() < count && !ended_) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      take_line(read_line(left));
    }
  }

  // Waits until the probe has reported an event that `matches`, at index `from` or later, and
  // answers its index; nullopt when the probe ended or `timeout` passed first.
  template <class Matches>
  std::optional<std::size_t> wait_for(Matches matches, std::size_t from = 0,
                                      std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (std::size_t seen = from;;) {
      for (; seen < events_.size(); ++seen)
        if (matches(events_[seen])) return seen;
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
      if (ended_ || left.count() <= 0) return std::nullopt;
      take_line(read_line(left));
    }
  }

  // The events reported so far.
  [[nodiscard]] const std::vector<ProbeEvent>& events() const { return events_; }

  // Ends the probe and returns the key and button events it saw, in order.
  std::vector<ProbeEvent> finish() {
    close(stdin_);
    stdin_ = -1;
    while (!ended_) take_line(read_line(std::chrono::seconds(20)));
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return events_;
  }

  [[nodiscard]] pid_t pid() const { return pid_; }

  unsigned long window = 0;
  WindowRect inner;

 private:
  void take_line(const std::string& line) {
    if (line == "end") {
      ended_ = true;
      return;
    }
    std::istringstream fields(line);
    ProbeEvent e;
    fields >> e.device >> e.action >> e.what;
    if (e.device == "button") fields >> e.root_x >> e.root_y;
    fields >> e.time;
    if (e.device == "key") fields >> e.keycode >> std::hex >> e.state >> std::dec >> e.typed;
    events_.push_back(e);
  }

  std::string read_line(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error("probe stopped talking");
      char chunk[4096];
      const ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("probe ended early");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
  std::vector<ProbeEvent> events_;
  bool ended_ = false;
};

}  // namespace wrenlow::testing
