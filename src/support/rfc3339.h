#pragma once

// RFC 3339 date-times (section 5.6): "2024-01-01T00:00:00.5+01:00".
//
// Accepted beyond the strict grammar, as RFC 3339 allows applications to: lower-case
// "t" and "z", and a single space instead of "T". Everything else is exact: four-digit
// year (0000 to 9999), two-digit fields, seconds required, a fraction of one or more
// digits, a mandatory offset "Z", "z" or ±hh:mm (hours 00-23, minutes 00-59), no
// surrounding text. Days are checked against the month and the Gregorian leap-year
// rule ("2024-02-30" is refused).
//
// Leap seconds: second 60 is accepted only where one can be inserted, at 23:59:60 UTC on
// the last day of a month (after the offset is applied); no table of the leap seconds
// that really happened is consulted. Its instant is taken as 23:59:59 plus the
// fraction, and the value remembers that it was a leap second so it formats back as
// ":60".
//
// Fractions keep nanosecond precision; further digits are accepted and dropped.
// All functions are pure and thread-safe.

#include "support/error.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::rfc3339 {

struct DateTime {
    // The instant in UTC: whole seconds since the Unix epoch plus nanoseconds.
    std::chrono::sys_seconds utc_seconds{};
    std::uint32_t nanoseconds = 0;
    // The local offset as written, east of UTC positive ("-08:00" is -480).
    int offset_minutes = 0;
    // Written as "-00:00": the time is known in UTC but the local offset is not
    // (RFC 3339 section 4.3).
    bool unknown_local_offset = false;
    // Written with second 60; `utc_seconds` then holds the second before it.
    bool leap_second = false;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Error texts name the fault and its offset in the input, e.g.
// "day 30 is out of range for 2024-02 (1 to 29)".
Result<DateTime> parse(std::string_view text);

// The date-time in its own offset, as parsed ("Z" for offset zero, "-00:00" when the
// local offset is unknown). The fraction is written with as many digits as it needs
// (none when it is zero). Fails when the date to write falls outside the years 0000
// to 9999 (only possible with `format_utc` for an instant at the edge of that range, or
// for a value not made by `parse`).
Result<std::string> format(const DateTime& value);

// The same instant written in UTC with "Z".
Result<std::string> format_utc(const DateTime& value);

} // namespace orvane::rfc3339
