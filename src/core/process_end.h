#pragma once

#include <functional>

namespace wrenlow {

// The program ends without unwinding: windows, web processes and background tasks (a download, a
// check waiting on the network) are abandoned, not torn down. What it took from the desktop that
// outlives the process (key codes it mapped) is given back here instead, through end tasks.

// Adds work to do before the process ends through end_process, after the tasks added before it.
// Thread-safe.
void at_process_end(std::function<void()> task);

// The one way the program ends: runs the end tasks once, flushes the standard streams and ends
// the process with `code` at once. A second caller, on another thread, waits for the first one's
// end. A task that throws is skipped; the others still run.
[[noreturn]] void end_process(int code);

}  // namespace wrenlow
