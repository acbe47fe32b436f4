#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "shell/app_context.h"
#include "shell/assets.h"

namespace wrenlow {

// The context is built on a thread of its own with a large stack (the main thread's may be as
// small as 1 MiB on other platforms).
inline constexpr std::size_t CONTEXT_THREAD_STACK = std::size_t{8} * 1024 * 1024;

struct ThreadFailure {
  enum class Kind {
    Start,  // the thread could not be created
    Panic,  // its body threw; the message was already written to standard error
  };
  Kind kind;
  std::string message;
};

// Runs `body` on a new thread named `name` (at most 15 characters) with `stack_bytes` of stack,
// and waits for it to finish. Nothing else runs meanwhile on the calling thread.
std::expected<void, ThreadFailure> run_on_joined_thread(const char* name, std::size_t stack_bytes,
                                                        std::function<void()> body);

// The context thread's body: the application context for the embedded asset set.
AppContext context_thread_main(const assets::AssetSet& assets);

// Builds the context on its own thread and hands it back to the caller.
std::expected<AppContext, ThreadFailure> build_context_on_thread(const assets::AssetSet& assets,
                                                                 std::size_t stack_bytes = CONTEXT_THREAD_STACK);

}  // namespace wrenlow
