#pragma once

// Exceptions never cross into GLib, GTK or WebKit: every C callback of the backend runs
// its body through `guard`, which reports and swallows whatever the shell's code threw.

#include <exception>
#include <utility>

namespace orvane::platform::gtk {

void report_callback_exception(const char* where, const std::exception* error) noexcept;

template <typename F>
void guard(const char* where, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        report_callback_exception(where, &e);
    } catch (...) {
        report_callback_exception(where, nullptr);
    }
}

// As `guard`, for callbacks that answer C: `fallback` is the answer when the body threw.
template <typename R, typename F>
R guard_or(const char* where, R fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        report_callback_exception(where, &e);
    } catch (...) {
        report_callback_exception(where, nullptr);
    }
    return fallback;
}

} // namespace orvane::platform::gtk
