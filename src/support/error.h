#pragma once

// Errors are values. `Error::message` is the text a page (or standard error) sees,
// exactly as the shell's protocol spells it; `kind` lets the few callers that branch
// on a failure (the updater) do so without parsing text.

#include <expected>
#include <string>
#include <utility>

namespace orvane {

struct Error {
    std::string message;
    int kind = 0;

    Error() = default;
    explicit Error(std::string text, int error_kind = 0) : message(std::move(text)), kind(error_kind) {}
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> make_error(std::string text, int kind = 0) {
    return std::unexpected<Error>(Error(std::move(text), kind));
}

} // namespace orvane

// TRY(expr): evaluates a Result; on error returns it from the enclosing function,
// otherwise yields the value. Keeps happy paths flat.
#define TRY(expr)                                                                                            \
    __extension__({                                                                                          \
        auto&& _orvane_try = (expr);                                                                         \
        if (!_orvane_try.has_value())                                                                        \
            return std::unexpected<::orvane::Error>(std::move(_orvane_try).error());                         \
        std::move(_orvane_try).value();                                                                      \
    })

#define TRY_VOID(expr)                                                                                       \
    do {                                                                                                     \
        auto&& _orvane_try = (expr);                                                                         \
        if (!_orvane_try.has_value())                                                                        \
            return std::unexpected<::orvane::Error>(std::move(_orvane_try).error());                         \
    } while (0)
