/*
 * Reads a password by one of two paths, chosen by whether standard input is a terminal; prompts go
 * to standard error, which keeps them out of captured output.
 */
#include "password.h"

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace orvane::release_tool {

namespace {

// One line from the terminal with echo off; the terminal is restored whatever happens.
Result<std::string> read_hidden(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    termios saved{};
    // When the settings cannot be read, echo is left alone and nothing is restored later.
    bool restore = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool got = static_cast<bool>(std::getline(std::cin, line));
    if (restore)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    std::cerr << "\n";
    if (!got)
        return make_error("no password was given");
    return line;
}

} // namespace

Result<std::string> read_password(const std::string& prompt, bool confirm) {
    // Piped input gets no prompt and `confirm` has no effect.
    if (!::isatty(STDIN_FILENO)) {
        std::string line;
        if (!std::getline(std::cin, line))
            return make_error("no password was given on standard input");
        return line;
    }
    auto first = TRY(read_hidden(prompt));
    if (confirm) {
        auto second = TRY(read_hidden("Password (one more time): "));
        if (first != second)
            return make_error("the passwords differ");
    }
    return first;
}

} // namespace orvane::release_tool
