/*
 * Parses RFC 3339 date-times, writes them back and checks the exact text of each refusal. A
 * DateTime keeps the instant in UTC seconds plus nanoseconds, and beside it the offset in minutes
 * and flags for an unknown local offset and a leap second. That lets format restore the local time
 * as it was written, while format_utc drops the offset. Both parsing and formatting can fail, so
 * two helpers unwrap their results for the tests that expect success.
 */
#include "support/rfc3339.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvane {
namespace {

using std::chrono::sys_seconds;

// Records the failure and returns a default value, since the ASSERT macros cannot be used in a
// function that returns one. The calling test therefore goes on, and its later checks may fail as
// well.
rfc3339::DateTime parse_ok(std::string_view text) {
    auto parsed = rfc3339::parse(text);
    if (!parsed.has_value()) {
        ADD_FAILURE() << text << ": " << parsed.error().message;
        return {};
    }
    return *parsed;
}

// On failure the empty string goes back to the caller, where it cannot equal an expected
// date-time.
std::string format_ok(const rfc3339::DateTime& value) {
    auto text = rfc3339::format(value);
    if (!text.has_value()) {
        ADD_FAILURE() << text.error().message;
        return {};
    }
    return *text;
}

TEST(Rfc3339, keeps_the_instant_and_the_offset) {
    const auto value = parse_ok("1996-12-19T16:39:57.25-08:00");
    // 16:39:57 at eight hours behind UTC is 00:39:57 on the next day, which is why format_utc
    // below prints December 20 while format keeps December 19.
    EXPECT_EQ(value.utc_seconds, sys_seconds{std::chrono::seconds{851042397}});
    EXPECT_EQ(value.nanoseconds, 250'000'000u);
    EXPECT_EQ(value.offset_minutes, -480);
    EXPECT_FALSE(value.unknown_local_offset);
    EXPECT_FALSE(value.leap_second);
    EXPECT_EQ(format_ok(value), "1996-12-19T16:39:57.25-08:00");
    EXPECT_EQ(rfc3339::format_utc(value).value(), "1996-12-20T00:39:57.25Z");
}

struct Reformat {
    std::string_view input;
    std::string_view output;
};

// Lower case "t" and "z" and a space as separator are accepted but written as "T" and "Z".
// "+00:00" becomes "Z", while "-00:00" stays, because in RFC 3339 it says that the local offset is
// unknown. Trailing zeros of the fraction are dropped, and digits past the ninth are cut off, not
// rounded: .1234567899 ends in 789, not 790.
constexpr Reformat kReformats[] = {
    {"2024-01-01t00:00:00z", "2024-01-01T00:00:00Z"},
    {"2024-01-01 00:00:00Z", "2024-01-01T00:00:00Z"},
    {"2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00Z"},
    {"2024-01-01T00:00:00-00:00", "2024-01-01T00:00:00-00:00"},
    {"2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00Z"},
    {"2024-01-01T00:00:00.100Z", "2024-01-01T00:00:00.1Z"},
    {"2024-01-01T00:00:00.000000001Z", "2024-01-01T00:00:00.000000001Z"},
    {"2024-01-01T00:00:00.1234567899Z", "2024-01-01T00:00:00.123456789Z"},
    {"1937-01-01T12:00:27.87+00:20", "1937-01-01T12:00:27.87+00:20"},
    {"2024-06-30T23:59:59+23:59", "2024-06-30T23:59:59+23:59"},
    {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
    {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
    {"2016-12-31T23:59:60.5Z", "2016-12-31T23:59:60.5Z"},
    {"2016-12-31T15:59:60-08:00", "2016-12-31T15:59:60-08:00"},
};

TEST(Rfc3339, formats_a_parsed_value_back_in_its_own_offset) {
    for (const auto& [input, output] : kReformats)
        EXPECT_EQ(format_ok(parse_ok(input)), output) << input;
}

TEST(Rfc3339, accepts_second_60_only_at_the_end_of_a_utc_month) {
    // The rule looks at the calendar, not at a list of real leap seconds, so the last day of
    // February passes too. 00:59:60 at +01:00 is 23:59:60 UTC on the day before, the end of
    // December. One second added to the stored instant must land exactly on midnight, so its
    // distance from the start of that day is zero.
    for (std::string_view text : {"2016-12-31T23:59:60Z", "2015-06-30T23:59:60Z", "2024-02-29T23:59:60Z",
                                  "2023-02-28T23:59:60Z", "2017-01-01T00:59:60+01:00"}) {
        const auto value = parse_ok(text);
        EXPECT_TRUE(value.leap_second) << text;
        // The instant is the second before the inserted one.
        EXPECT_EQ(std::chrono::floor<std::chrono::days>(value.utc_seconds + std::chrono::seconds{1}) -
                      (value.utc_seconds + std::chrono::seconds{1}),
                  std::chrono::seconds{0})
            << text;
    }
    // Each row misses one condition: the time of day, the last day of the month (February 2024 has
    // 29 days), the time once moved to UTC (22:59:60), or the minute.
    for (std::string_view text : {"2024-01-01T12:00:60Z", "2024-02-28T23:59:60Z", "2016-12-31T23:59:60+01:00",
                                  "2016-12-31T23:58:60Z"}) {
        auto parsed = rfc3339::parse(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().message,
                  "second 60 is only allowed at 23:59:60 UTC on the last day of a month");
    }
}

struct BadDate {
    std::string_view input;
    std::string_view error;
};

// Day limits follow the month and the leap year rule: 1900 is divisible by 100 but not by 400, so
// its February has 28 days. Second 60 is within the range here and is judged by the leap second
// rule instead. Offsets count bytes from zero and point at the first one that does not fit:
// "24-01-01" fails at 2, where the third digit of the year should be. Control and non-ASCII bytes
// are printed in hexadecimal.
const BadDate kBadDates[] = {
    {"2024-02-30T00:00:00Z", "day 30 is out of range for 2024-02 (01 to 29)"},
    {"2023-02-29T00:00:00Z", "day 29 is out of range for 2023-02 (01 to 28)"},
    {"1900-02-29T00:00:00Z", "day 29 is out of range for 1900-02 (01 to 28)"},
    {"2024-04-31T00:00:00Z", "day 31 is out of range for 2024-04 (01 to 30)"},
    {"2024-01-00T00:00:00Z", "day 00 is out of range for 2024-01 (01 to 31)"},
    {"2024-13-01T00:00:00Z", "month 13 is out of range (01 to 12)"},
    {"2024-00-01T00:00:00Z", "month 00 is out of range (01 to 12)"},
    {"2024-01-01T24:00:00Z", "hour 24 is out of range (00 to 23)"},
    {"2024-01-01T23:60:00Z", "minute 60 is out of range (00 to 59)"},
    {"2024-01-01T23:59:61Z", "second 61 is out of range (00 to 60)"},
    {"2024-01-01T00:00:00+24:00", "offset hour 24 is out of range (00 to 23)"},
    {"2024-01-01T00:00:00+01:60", "offset minute 60 is out of range (00 to 59)"},
    {"", "expected the year (4 digits) at offset 0, but the text ends"},
    {"24-01-01T00:00:00Z", "expected the year (4 digits) at offset 2, found '-'"},
    {"2024-1-01T00:00:00Z", "expected the month (2 digits) at offset 6, found '-'"},
    {"2024/01/01T00:00:00Z", "expected \"-\" after the year at offset 4, found '/'"},
    {"2024-01-01X00:00:00Z", "expected \"T\" between the date and the time at offset 10, found 'X'"},
    {"2024-01-01", "expected \"T\" between the date and the time at offset 10, but the text ends"},
    {"2024-01-01T00:00Z", "expected \":\" after the minute at offset 16, found 'Z'"},
    {"2024-01-01T00:00:00",
     "expected the time offset (\"Z\", \"+hh:mm\" or \"-hh:mm\") at offset 19, but the text ends"},
    {"2024-01-01T00:00:00UTC",
     "expected the time offset (\"Z\", \"+hh:mm\" or \"-hh:mm\") at offset 19, found 'U'"},
    {"2024-01-01T00:00:00.Z", "expected a digit of the fraction of a second at offset 20, found 'Z'"},
    {"2024-01-01T00:00:00,5Z",
     "expected the time offset (\"Z\", \"+hh:mm\" or \"-hh:mm\") at offset 19, found ','"},
    {"2024-01-01T00:00:00+0100", "expected \":\" in the offset at offset 22, found '0'"},
    {"2024-01-01T00:00:00+01", "expected \":\" in the offset at offset 22, but the text ends"},
    {"2024-01-01T00:00:00Z\n", "unexpected byte 0x0A at offset 20 after the date-time"},
    {"2024-01-01T00:00:00ZZ", "unexpected 'Z' at offset 20 after the date-time"},
    {"2024-01-01T\xEF\xBC\x90\xEF\xBC\x90:00:00Z",
     "expected the hour (2 digits) at offset 11, found byte 0xEF"},
};

TEST(Rfc3339, refuses_malformed_and_impossible_date_times_naming_the_fault) {
    for (const auto& [input, error] : kBadDates) {
        auto parsed = rfc3339::parse(input);
        ASSERT_FALSE(parsed.has_value()) << input;
        EXPECT_EQ(parsed.error().message, error) << input;
    }
}

TEST(Rfc3339, refuses_to_format_years_beyond_four_digits) {
    // Half past midnight at +01:00 is 23:30 UTC on the day before, in year -1. Formatting in the
    // value's own offset still works because the local year is 0; only the UTC form needs a year
    // that four digits cannot hold.
    const auto value = parse_ok("0000-01-01T00:30:00+01:00");
    EXPECT_EQ(format_ok(value), "0000-01-01T00:30:00+01:00");
    auto utc = rfc3339::format_utc(value);
    ASSERT_FALSE(utc.has_value());
    EXPECT_EQ(utc.error().message, "year -1 cannot be written in RFC 3339 form");
}

} // namespace
} // namespace orvane
