/*
 * Runs the version parser, printer and comparisons over a JSON vector file that the fixture loads
 * for each test. Parsing tests go through the valid and invalid lists and require a minimum number
 * of checks, so a shrunken file is noticed. Ordering tests parse their operands through a helper
 * that reports a bad version without stopping the loop. They examine two relations: precedence
 * alone, and the full order, which also looks at build metadata.
 */
#include "support/semver.h"

#include "vector_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace orvane {
namespace {

using semver::Version;

constexpr const char* kVectors = ORVANE_CONFORMANCE_DIR "/vectors/semver.json";

// Valid SemVer whose numbers exceed 64 bits: refused on purpose (a documented limit of
// `Version`), with its own message.
const std::set<std::string> kBeyond64Bits = {
    "99999999999999999999999.999999999999999999.99999999999999999",
};

class SemVerVectors : public test::VectorFileTest {
  protected:
    SemVerVectors() : VectorFileTest(kVectors) {}
};

// gtest's fatal assertions need a function returning void, so this records a failure and hands
// back a default `Version`; the caller carries on and may report further mismatches.
Version parse_ok(const std::string& text) {
    auto parsed = Version::parse(text);
    if (!parsed.has_value()) {
        ADD_FAILURE() << text << ": " << parsed.error().message;
        return {};
    }
    return *parsed;
}

TEST_F(SemVerVectors, accepts_every_valid_version_and_prints_it_unchanged) {
    std::size_t checked = 0;
    for (const char* list : {"valid", "valid_spec_examples"}) {
        for (const auto& entry : m_data.at(list)) {
            const auto text = entry.get<std::string>();
            auto parsed = Version::parse(text);
            // Must come before the success check, as these texts are valid by the grammar yet
            // refused here. They are not counted in `checked`.
            if (kBeyond64Bits.contains(text)) {
                ASSERT_FALSE(parsed.has_value()) << text;
                EXPECT_NE(parsed.error().message.find("does not fit in 64 bits"), std::string::npos)
                    << parsed.error().message;
                continue;
            }
            ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error().message;
            EXPECT_EQ(parsed->to_string(), text);
            ++checked;
        }
    }
    EXPECT_GT(checked, 30u);
}

TEST_F(SemVerVectors, refuses_every_invalid_version) {
    std::size_t checked = 0;
    for (const auto& entry : m_data.at("invalid")) {
        const auto text = entry.get<std::string>();
        EXPECT_FALSE(Version::parse(text).has_value()) << text;
        ++checked;
    }
    // This list holds objects with an `input` field, unlike the plain strings above; both add to
    // the same count.
    for (const auto& entry : m_data.at("invalid_spec_faq")) {
        const auto text = entry.at("input").get<std::string>();
        EXPECT_FALSE(Version::parse(text).has_value()) << text;
        ++checked;
    }
    EXPECT_GT(checked, 30u);
}

TEST_F(SemVerVectors, orders_each_precedence_chain_strictly) {
    for (const auto& chain : m_data.at("precedence_chains")) {
        const auto& ascending = chain.at("ascending");
        for (std::size_t i = 0; i < ascending.size(); ++i) {
            for (std::size_t j = 0; j < ascending.size(); ++j) {
                const Version a = parse_ok(ascending[i].get<std::string>());
                const Version b = parse_ok(ascending[j].get<std::string>());
                // The positions supply the expected answer: for 0 and 2 it is less, for 2 and 0
                // greater, for 1 and 1 equal. Trying all pairs, not just neighbours, also tests
                // both directions and transitivity.
                EXPECT_EQ(compare_precedence(a, b), i <=> j) << a.to_string() << " vs " << b.to_string();
                EXPECT_EQ(a <=> b, i <=> j) << a.to_string() << " vs " << b.to_string();
            }
        }
    }
}

TEST_F(SemVerVectors, gives_equal_precedence_pairs_equal_precedence_but_tells_them_apart) {
    for (const auto& entry : m_data.at("equal_precedence")) {
        const Version a = parse_ok(entry.at("pair")[0].get<std::string>());
        const Version b = parse_ok(entry.at("pair")[1].get<std::string>());
        EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal)
            << a.to_string() << " vs " << b.to_string();
        // Build metadata breaks the tie, so each pair is ordered and differs.
        EXPECT_NE(a <=> b, std::strong_ordering::equal) << a.to_string() << " vs " << b.to_string();
        // Checked apart from the line above because C++20 takes `!=` from `==`, not from a
        // hand-written `<=>`.
        EXPECT_TRUE(a != b);
    }
}

} // namespace
} // namespace orvane
