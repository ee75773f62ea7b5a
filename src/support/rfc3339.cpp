/*
 * Reads a date-time text in one left-to-right pass and turns a date-time value back into text.
 * parse hands the text to a Parser, whose run checks the shape first, then the ranges of date and
 * time, and at last folds local time and offset into a UTC instant. format and format_utc both end
 * in write: the first shifts the instant back by its offset, the second passes it as it is with
 * "Z". A leap second travels as second 59 plus a flag, which run sets and write turns back into
 * 60.
 */
#include "support/rfc3339.h"

#include "support/describe_char.h"

#include <date/date.h>

#include <cstdio>

namespace orvane::rfc3339 {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

std::string two_digits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// A cursor over the text: m_pos moves past a character once it has been accepted, so on failure it
// stands at the offending one. It isn't reset, so a Parser serves for a single run.
class Parser {
  public:
    explicit Parser(std::string_view text) : m_text(text) {}

    Result<DateTime> run() {
        const int year = TRY(digits(4, "the year"));
        TRY_VOID(literal('-', "\"-\" after the year"));
        const int month = TRY(digits(2, "the month"));
        TRY_VOID(literal('-', "\"-\" after the month"));
        const int day = TRY(digits(2, "the day"));
        if (m_pos < m_text.size() && (m_text[m_pos] == 'T' || m_text[m_pos] == 't' || m_text[m_pos] == ' '))
            ++m_pos;
        else
            return expected("\"T\" between the date and the time");
        const int hour = TRY(digits(2, "the hour"));
        TRY_VOID(literal(':', "\":\" after the hour"));
        const int minute = TRY(digits(2, "the minute"));
        TRY_VOID(literal(':', "\":\" after the minute"));
        const int second = TRY(digits(2, "the second"));

        std::uint32_t nanoseconds = 0;
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            const std::size_t start = m_pos;
            // The first fraction digit is worth 100,000,000 ns and the next a tenth of that: ".25"
            // gives 200,000,000 + 50,000,000. After nine digits the integer division leaves scale
            // at 0, so further digits are consumed but add nothing, and the sum can't pass
            // 999,999,999.
            std::uint32_t scale = 100'000'000;
            while (m_pos < m_text.size() && is_digit(m_text[m_pos])) {
                nanoseconds += static_cast<std::uint32_t>(m_text[m_pos] - '0') * scale;
                scale /= 10;
                ++m_pos;
            }
            if (m_pos == start)
                return expected("a digit of the fraction of a second");
        }

        int offset_minutes = 0;
        bool unknown_local_offset = false;
        if (m_pos < m_text.size() && (m_text[m_pos] == 'Z' || m_text[m_pos] == 'z')) {
            ++m_pos;
        } else if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
            const bool negative = m_text[m_pos] == '-';
            ++m_pos;
            const int offset_hour = TRY(digits(2, "the hour of the offset"));
            TRY_VOID(literal(':', "\":\" in the offset"));
            const int offset_minute = TRY(digits(2, "the minute of the offset"));
            if (offset_hour > 23)
                return make_error("offset hour " + two_digits(offset_hour) + " is out of range (00 to 23)");
            if (offset_minute > 59)
                return make_error("offset minute " + two_digits(offset_minute) +
                                  " is out of range (00 to 59)");
            // The sign applies to the whole sum, so "-05:30" is -330 and "-00:30" is -30. An
            // integer zero has no sign, so "-00:00" needs the flag to be remembered.
            offset_minutes = (negative ? -1 : 1) * (offset_hour * 60 + offset_minute);
            unknown_local_offset = negative && offset_minutes == 0;
        } else {
            return expected("the time offset (\"Z\", \"+hh:mm\" or \"-hh:mm\")");
        }
        if (m_pos < m_text.size())
            return make_error("unexpected " + describe_char(m_text[m_pos]) + " at offset " +
                              std::to_string(m_pos) + " after the date-time");

        if (month < 1 || month > 12)
            return make_error("month " + two_digits(month) + " is out of range (01 to 12)");
        // The month has to be in range before its last day is asked for. The year decides on
        // February: 2024-02 ends on 29, 2023-02 on 28.
        const date::year_month ym{date::year{year}, date::month{static_cast<unsigned>(month)}};
        const auto last_day = static_cast<int>(
            unsigned{date::year_month_day_last{ym.year(), date::month_day_last{ym.month()}}.day()});
        if (day < 1 || day > last_day)
            return make_error("day " + two_digits(day) + " is out of range for " + std::to_string(year) +
                              "-" + two_digits(month) + " (01 to " + two_digits(last_day) + ")");
        if (hour > 23)
            return make_error("hour " + two_digits(hour) + " is out of range (00 to 23)");
        if (minute > 59)
            return make_error("minute " + two_digits(minute) + " is out of range (00 to 59)");
        // 60 passes for now; whether a leap second can stand there depends on the UTC time, known
        // once the offset is applied.
        if (second > 60)
            return make_error("second " + two_digits(second) + " is out of range (00 to 60)");

        const date::sys_days local_day{
            date::year_month_day{ym.year(), ym.month(), date::day{static_cast<unsigned>(day)}}};
        const bool leap_second = second == 60;
        // sys_seconds has no value for second 60, so the 59 before it is used.
        const seconds local_time = hours{hour} + minutes{minute} + seconds{leap_second ? 59 : second};
        // Subtracting the offset may change the date: 00:30 on 2024-01-01 at +01:00 is 23:30 on
        // 2023-12-31 in UTC.
        const std::chrono::sys_seconds utc = local_day + local_time - minutes{offset_minutes};
        if (leap_second) {
            // A leap second follows 23:59:59 UTC on the last day of a month.
            const auto utc_day = std::chrono::floor<date::days>(utc);
            const date::year_month_day utc_date{utc_day};
            // "2017-01-01T00:59:60+01:00" is 2016-12-31 23:59:59 here and passes, though its local
            // date is the first of a month.
            if (utc - utc_day != hours{23} + minutes{59} + seconds{59} ||
                utc_date.day() !=
                    date::year_month_day_last{utc_date.year(), date::month_day_last{utc_date.month()}}.day())
                return make_error("second 60 is only allowed at 23:59:60 UTC on the last day of a month");
        }
        // The values go in by position and must follow the order of DateTime's fields; swapping
        // the two flags at the end would still compile.
        return DateTime{utc, nanoseconds, offset_minutes, unknown_local_offset, leap_second};
    }

  private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    std::unexpected<Error> expected(const std::string& what) const {
        if (m_pos >= m_text.size())
            return make_error("expected " + what + " at offset " + std::to_string(m_pos) +
                              ", but the text ends");
        return make_error("expected " + what + " at offset " + std::to_string(m_pos) + ", found " +
                          describe_char(m_text[m_pos]));
    }

    // Takes exactly count digits and leaves a further one for the next step to refuse: in
    // "20245-01" the year is 2024 and the check for "-" meets the 5.
    Result<int> digits(std::size_t count, const char* name) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (m_pos >= m_text.size() || !is_digit(m_text[m_pos]))
                return expected(std::string(name) + " (" + std::to_string(count) + " digits)");
            value = value * 10 + (m_text[m_pos] - '0');
            ++m_pos;
        }
        return value;
    }

    Result<void> literal(char c, const char* what) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return {};
        }
        return expected(what);
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

Result<std::string> write(std::chrono::sys_seconds local, std::uint32_t nanoseconds, bool leap_second,
                          std::string_view offset) {
    if (nanoseconds >= 1'000'000'000)
        return make_error("nanoseconds " + std::to_string(nanoseconds) + " are out of range");
    // floor rounds towards earlier days, so an instant before 1970 still gets a time of day from 0
    // up: -1 second is day -1 at 23:59:59. Rounding towards zero would give a negative time.
    const auto day = std::chrono::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    if (year < 0 || year > 9999)
        return make_error("year " + std::to_string(year) + " cannot be written in RFC 3339 form");
    const date::hh_mm_ss<seconds> time{local - day};

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", year, unsigned{ymd.month()},
                  unsigned{ymd.day()}, static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()) + (leap_second ? 1 : 0));
    std::string out = buffer;
    // Nine padded digits lose their trailing zeros: 500,000,000 gives ".500000000", then ".5". As
    // the number isn't zero here, a digit stays after the point.
    if (nanoseconds != 0) {
        std::snprintf(buffer, sizeof buffer, ".%09u", nanoseconds);
        std::string fraction = buffer;
        fraction.erase(fraction.find_last_not_of('0') + 1);
        out += fraction;
    }
    out += offset;
    return out;
}

} // namespace

Result<DateTime> parse(std::string_view text) {
    return Parser(text).run();
}

Result<std::string> format(const DateTime& value) {
    std::string offset;
    if (value.unknown_local_offset && value.offset_minutes == 0) {
        offset = "-00:00";
    } else if (value.offset_minutes == 0) {
        offset = "Z";
    } else {
        const int magnitude = value.offset_minutes < 0 ? -value.offset_minutes : value.offset_minutes;
        // 1440 minutes or more would need an hour above 23, which parse refuses; the largest
        // offset written is 23:59, or 1439 minutes.
        if (magnitude >= 24 * 60)
            return make_error("offset of " + std::to_string(value.offset_minutes) +
                              " minutes is out of range");
        offset = (value.offset_minutes < 0 ? "-" : "+") + two_digits(magnitude / 60) + ":" +
                 two_digits(magnitude % 60);
    }
    // The offset is in whole minutes, so the shift leaves the seconds alone and a leap second
    // still stands at 59 for write to raise.
    return write(value.utc_seconds + minutes{value.offset_minutes}, value.nanoseconds, value.leap_second,
                 offset);
}

Result<std::string> format_utc(const DateTime& value) {
    return write(value.utc_seconds, value.nanoseconds, value.leap_second, "Z");
}

} // namespace orvane::rfc3339
