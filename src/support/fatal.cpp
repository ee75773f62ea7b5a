#include "support/fatal.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvane {

namespace {
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}
} // namespace

void fatal(std::string_view message) {
    std::string line(message);
    line += '\n';
    write_all(STDERR_FILENO, line);
    std::abort();
}

void fatal_unwrap(std::string_view error_text) {
    std::string message = "called `Result::unwrap()` on an `Err` value: ";
    message += error_text;
    fatal(message);
}

} // namespace orvane
