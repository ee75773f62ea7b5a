/*
 * Raw-descriptor output to standard error, and fatal exits that write one line there and then
 * abort.
 */
#include "support/fatal.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvane {

void write_stderr(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        // An error or a write of nothing ends the attempt, and the rest of the text is dropped.
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void fatal(std::string_view message) {
    std::string line(message);
    line += '\n';
    write_stderr(line);
    std::abort();
}

void fatal_unwrap(std::string_view error_text) {
    std::string message = "called `Result::unwrap()` on an `Err` value: ";
    message += error_text;
    fatal(message);
}

} // namespace orvane
