#include "gtk/host_environment.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "gtk/gl_renderer.h"

namespace wrenlow::shell {
namespace {

// A driver that hangs must not hold up the start for long.
constexpr std::chrono::seconds kProbeBound{10};

// The GL renderer's name, asked in a child process; empty when the child could not be started
// or did not answer in time.
std::string renderer_from_child() {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return {};
  }
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string name = display_gl_renderer();
    std::size_t written = 0;
    while (written < name.size()) {
      const ssize_t n = ::write(pipe_ends[1], name.data() + written, name.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no atexit handlers, no flushing of the parent's buffers
  }
  ::close(pipe_ends[1]);
  std::string name;
  const auto deadline = std::chrono::steady_clock::now() + kProbeBound;
  bool complete = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{pipe_ends[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[256];
    const ssize_t n = ::read(pipe_ends[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    name.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  if (!complete) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return complete ? name : std::string();
}

}  // namespace

HostEnvironment prepare_host_environment(bool automation) {
  HostEnvironment environment;
  environment.gl_renderer = renderer_from_child();
  // On a software rasteriser, Skia's GL painter draws the page's tiles on the CPU anyway, and
  // keeps their textures and its scratch targets (shadows, blurs, filters) in the web process:
  // about 40 MiB at the connect panel and 100 MiB on the dashboard. Its CPU painter draws the
  // same pixels without them; WebGL and the compositor still use GL. A value the user set is kept.
  if (is_software_renderer(environment.gl_renderer))
    platform::set_environment(environment.changes, "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", true);
  // Outside a WebDriver session no inspector server may be opened to the page.
  if (!automation) platform::unset_environment(environment.changes, "WEBKIT_INSPECTOR_SERVER");
  return environment;
}

}  // namespace wrenlow::shell
