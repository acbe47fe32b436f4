#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace wrenlow {

// The waits between synthetic events. Injected so that tests record them instead of sleeping.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void sleep_this_thread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace wrenlow
