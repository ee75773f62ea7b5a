/*
 * Checks the date-time parser and formatters against a JSON vector file, with one test for each of
 * three lists: valid, invalid and left to the application. The fixture loads the file anew for
 * each test and skips the test when the file is absent. Expected instants are written as decimal
 * seconds, so a helper turns them into the whole seconds and nanoseconds the parser yields. In the
 * first two tests a minimum count keeps a nearly empty list from passing unnoticed.
 */
#include "support/rfc3339.h"

#include "vector_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace orvane {
namespace {

constexpr const char* kVectors = ORVANE_CONFORMANCE_DIR "/vectors/rfc3339.json";

class Rfc3339Vectors : public test::VectorFileTest {
  protected:
    Rfc3339Vectors() : VectorFileTest(kVectors) {}
};

// `nanoseconds` always counts forward from `seconds`, also before 1970, and stays below one
// billion.
struct Instant {
    long long seconds = 0;
    std::uint32_t nanoseconds = 0;
};

// "-1041337172.13" -> seconds -1041337173, nanoseconds 870000000 (floored, as stored).
Instant parse_unix_seconds(const std::string& text) {
    // The sign is taken off first because "-0" would parse to plain 0 and lose it: "-0.5" becomes
    // 0 and 500000000 here, then -1 and 500000000 at the end.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string body = negative ? text.substr(1) : text;
    const auto dot = body.find('.');
    long long seconds = std::stoll(body.substr(0, dot));
    std::uint32_t fraction = 0;
    if (dot != std::string::npos) {
        std::string digits = body.substr(dot + 1);
        // Pads or cuts to nine digits so the number reads as nanoseconds: "13" becomes
        // "130000000".
        digits.resize(9, '0');
        fraction = static_cast<std::uint32_t>(std::stoul(digits));
    }
    if (!negative)
        return {seconds, fraction};
    // Whole negative seconds need no borrow; without this case "-5" would give -6 and a full
    // 1000000000 nanoseconds.
    if (fraction == 0)
        return {-seconds, 0};
    return {-seconds - 1, 1'000'000'000u - fraction};
}

TEST_F(Rfc3339Vectors, parses_every_valid_date_time_to_its_instant_and_offset) {
    std::size_t checked = 0;
    for (const auto& entry : m_data.at("valid")) {
        const auto input = entry.at("input").get<std::string>();
        auto parsed = rfc3339::parse(input);
        ASSERT_TRUE(parsed.has_value()) << input << ": " << parsed.error().message;
        EXPECT_EQ(parsed->offset_minutes, entry.at("offset_minutes").get<int>()) << input;
        // The vectors state this flag and the next only where they matter; an absent one means
        // false.
        EXPECT_EQ(parsed->leap_second, entry.value("leap_second", false)) << input;
        EXPECT_EQ(parsed->unknown_local_offset, entry.value("unknown_local_offset", false)) << input;
        // A formatting failure becomes "<error>", which then shows up as a mismatch beside the
        // expected text instead of a bad access.
        EXPECT_EQ(rfc3339::format_utc(*parsed).value_or("<error>"), entry.at("utc").get<std::string>())
            << input;
        if (entry.contains("unix_seconds")) {
            const Instant expected = parse_unix_seconds(entry.at("unix_seconds").get<std::string>());
            EXPECT_EQ(parsed->utc_seconds.time_since_epoch().count(), expected.seconds) << input;
            EXPECT_EQ(parsed->nanoseconds, expected.nanoseconds) << input;
        }
        // Formatting in the value's own offset gives text that parses to the same value.
        auto text = rfc3339::format(*parsed);
        ASSERT_TRUE(text.has_value()) << input << ": " << text.error().message;
        auto again = rfc3339::parse(*text);
        ASSERT_TRUE(again.has_value()) << *text << ": " << again.error().message;
        // Compares values rather than texts, since the input may spell the same instant
        // differently.
        EXPECT_EQ(*again, *parsed) << input << " -> " << *text;
        ++checked;
    }
    EXPECT_GT(checked, 10u);
}

TEST_F(Rfc3339Vectors, refuses_every_invalid_date_time) {
    std::size_t checked = 0;
    for (const auto& entry : m_data.at("invalid")) {
        const auto input = entry.at("input").get<std::string>();
        EXPECT_FALSE(rfc3339::parse(input).has_value()) << input << " (" << entry.value("reason", "") << ")";
        ++checked;
    }
    EXPECT_GT(checked, 20u);
}

// Our decisions where RFC 3339 leaves the choice to the application: the UTC text for
// accepted inputs, nothing for refused ones.
const std::map<std::string, std::string> kChoices = {
    {"2024-01-01 00:00:00Z", "2024-01-01T00:00:00Z"}, // space separator accepted
    {"2024-01-01T12:00:60Z", ""},                     // :60 only where a leap second can be
    {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"}, // a real leap second, kept as such
    {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"}, // year 0 is within the grammar
};

TEST_F(Rfc3339Vectors, follows_the_recorded_decision_for_every_application_choice) {
    for (const auto& entry : m_data.at("application_choice")) {
        const auto input = entry.at("input").get<std::string>();
        const auto choice = kChoices.find(input);
        // A vector with no entry in the table fails the test, so a newly added choice has to be
        // decided before it can pass.
        ASSERT_NE(choice, kChoices.end()) << "no decision recorded for " << input;
        auto parsed = rfc3339::parse(input);
        if (choice->second.empty()) {
            EXPECT_FALSE(parsed.has_value()) << input;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << input << ": " << parsed.error().message;
        EXPECT_EQ(rfc3339::format_utc(*parsed).value_or("<error>"), choice->second) << input;
    }
}

} // namespace
} // namespace orvane
