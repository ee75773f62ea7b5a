#pragma once

// Failures the shell cannot recover from: the message goes to standard error and the
// process aborts, with no unwinding. Thread-safe.

#include <string_view>

namespace orvane {

[[noreturn]] void fatal(std::string_view message);

// Writes `text` to standard error as it is, straight to the file descriptor (no stream
// state, safe on any thread and on the way down).
void write_stderr(std::string_view text);

// The form used where a step's error value cannot be handled:
// "called `Result::unwrap()` on an `Err` value: <error>".
[[noreturn]] void fatal_unwrap(std::string_view error_text);

} // namespace orvane
