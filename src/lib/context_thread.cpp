#include "lib/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace wrenlow {

namespace {

constexpr const char* kContextThreadName = "create-context";

struct ThreadStart {
  const char* name;
  std::function<void()> body;
  std::optional<std::string> panic;
};

void* thread_main(void* data) {
  auto& start = *static_cast<ThreadStart*>(data);
  pthread_setname_np(pthread_self(), start.name);
  try {
    start.body();
  } catch (const std::exception& e) {
    start.panic = e.what();
  } catch (...) {
    start.panic = "unknown error";
  }
  if (start.panic) std::fprintf(stderr, "thread '%s' failed: %s\n", start.name, start.panic->c_str());
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attr_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
};

std::string stack_text(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1024} * 1024;
  if (bytes % mib == 0) return std::to_string(bytes / mib) + "MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::expected<void, ThreadFailure> run_on_joined_thread(const char* name, std::size_t stack_bytes,
                                                        std::function<void()> body) {
  ThreadStart start{name, std::move(body), std::nullopt};
  ThreadAttributes attributes;
  int error = pthread_attr_setstacksize(attributes.get(), stack_bytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, attributes.get(), thread_main, &start);
  if (error != 0) {
    return std::unexpected(
        ThreadFailure{ThreadFailure::Kind::Start,
                      "unable to create thread with " + stack_text(stack_bytes) + " stack: " + std::strerror(error)});
  }
  pthread_join(thread, nullptr);
  if (start.panic) return std::unexpected(ThreadFailure{ThreadFailure::Kind::Panic, *start.panic});
  return {};
}

AppContext context_thread_main(const assets::AssetSet& assets) { return build_context(assets); }

std::expected<AppContext, ThreadFailure> build_context_on_thread(const assets::AssetSet& assets,
                                                                 std::size_t stack_bytes) {
  std::optional<AppContext> context;
  auto ran = run_on_joined_thread(kContextThreadName, stack_bytes, [&] { context = context_thread_main(assets); });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return std::move(*context);
}

}  // namespace wrenlow
