/*
 * Parses a semantic version in one left-to-right pass, writes it back as text and orders two of
 * them. Version::parse runs a Parser, which returns Parts, and moves these into a Version. The
 * order is built in layers: compare_identifier ranks two identifiers, compare_identifiers two
 * lists of them, compare_precedence puts the three numbers before the pre-release, and operator<=>
 * adds the build metadata as the last tie-break.
 */
#include "support/semver.h"

#include "support/describe_char.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace orvane::semver {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// An empty text counts as numeric too, but identifiers() doesn't let one into a list.
bool is_numeric(std::string_view identifier) {
    return std::ranges::all_of(identifier, is_digit);
}

// Carries the parsed pieces to Version::parse, which can set the private lists that Version's
// public constructors leave empty.
struct Parts {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
};

// m_pos moves past characters as they are accepted, so after a failed match it gives the offset
// for the error text. It isn't reset, so a Parser serves for one run.
class Parser {
  public:
    explicit Parser(std::string_view text) : m_text(text) {}

    Result<Parts> run() {
        if (m_text.empty())
            return fail("empty string, expected a version");
        const std::uint64_t major = TRY(number("major"));
        TRY_VOID(dot_after("major"));
        const std::uint64_t minor = TRY(number("minor"));
        TRY_VOID(dot_after("minor"));
        const std::uint64_t patch = TRY(number("patch"));

        std::vector<std::string> pre_release;
        std::vector<std::string> build;
        // The pre-release has to be tried before the build metadata: in "1.0.0-a+b-c" the first
        // "-" opens the pre-release, while the one after "+" is an ordinary identifier character.
        if (m_pos < m_text.size() && m_text[m_pos] == '-') {
            ++m_pos;
            pre_release = TRY(identifiers(Part::PreRelease));
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '+') {
            ++m_pos;
            build = TRY(identifiers(Part::Build));
        }
        // The identifier lists end only at the end of the text, so anything left follows
        // the patch number directly.
        if (m_pos < m_text.size())
            return fail("unexpected " + describe_char(m_text[m_pos]) + " at offset " + std::to_string(m_pos) +
                        " after the patch version number");

        return Parts{major, minor, patch, std::move(pre_release), std::move(build)};
    }

  private:
    enum class Part { PreRelease, Build };

    std::unexpected<Error> fail(const std::string& reason) const {
        return make_error("invalid semantic version \"" + std::string(m_text) + "\": " + reason);
    }

    std::string found() const {
        if (m_pos >= m_text.size())
            return "but the text ends";
        return "found " + describe_char(m_text[m_pos]) + " at offset " + std::to_string(m_pos);
    }

    // Takes the whole run of digits first and judges it afterwards, so the error texts can quote
    // the full number. A lone "0" is valid, "01" isn't.
    Result<std::uint64_t> number(const char* name) {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && is_digit(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return fail(std::string("expected the ") + name + " version number, " + found());
        const std::string_view digits = m_text.substr(start, m_pos - start);
        if (digits.size() > 1 && digits[0] == '0')
            return fail(std::string("leading zero in the ") + name + " version number \"" +
                        std::string(digits) + "\"");
        std::uint64_t value = 0;
        for (const char c : digits) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests whether value * 10 + digit would pass the maximum without computing it, since
            // unsigned arithmetic wraps silently. With value 1844674407370955161 a digit 5 gives
            // exactly the 64-bit maximum and passes; a digit 6 lowers the limit to
            // 1844674407370955160 and is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return fail(std::string("the ") + name + " version number " + std::string(digits) +
                            " does not fit in 64 bits");
            value = value * 10 + digit;
        }
        return value;
    }

    Result<void> dot_after(const char* name) {
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            return {};
        }
        return fail(std::string("expected \".\" after the ") + name + " version number, " + found());
    }

    // Reads identifiers separated by dots up to the end of the text or, for a pre-release, up to a
    // "+", which is left for run to see. A list returned from here has at least one identifier.
    Result<std::vector<std::string>> identifiers(Part part) {
        const char* name = part == Part::PreRelease ? "pre-release" : "build metadata";
        std::vector<std::string> out;
        while (true) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && is_identifier_char(m_text[m_pos]))
                ++m_pos;
            // At a ".", a "+" or the end of the text an identifier is missing, as in "1.0.0-a..b";
            // another character is reported as invalid.
            if (m_pos == start) {
                if (m_pos < m_text.size() && m_text[m_pos] != '.' && m_text[m_pos] != '+')
                    return fail(std::string("invalid ") + describe_char(m_text[m_pos]) + " in the " + name +
                                " at offset " + std::to_string(m_pos));
                return fail(std::string("empty ") + name + " identifier at offset " + std::to_string(m_pos));
            }
            std::string_view identifier = m_text.substr(start, m_pos - start);
            // "01" is refused in a pre-release, while "0", "01a" and the build metadata "01" pass.
            if (part == Part::PreRelease && identifier.size() > 1 && identifier[0] == '0' &&
                is_numeric(identifier))
                return fail("leading zero in the numeric pre-release identifier \"" +
                            std::string(identifier) + "\"");
            out.emplace_back(identifier);
            if (m_pos < m_text.size() && m_text[m_pos] == '.') {
                ++m_pos;
                continue;
            }
            if (m_pos == m_text.size() || (part == Part::PreRelease && m_text[m_pos] == '+'))
                return out;
            return fail(std::string("invalid ") + describe_char(m_text[m_pos]) + " in the " + name +
                        " at offset " + std::to_string(m_pos));
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Numeric identifiers compare by value (no size limit: longer digit runs are larger once
// leading zeros are gone), and rank below alphanumeric ones, which compare as ASCII.
// Identical values with different texts (build metadata "01" and "1") fall back to the
// text so that the order stays consistent with equality.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // For a text of zeros find_first_not_of gives npos, on which substr would throw; min turns
        // it into the size, so the value becomes empty and ranks below the other numbers.
        const std::string_view a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
        // "9" ranks below "10" by length alone; at equal length the text order is the number
        // order.
        if (a_value.size() != b_value.size())
            return a_value.size() <=> b_value.size();
        if (const auto order = a_value.compare(b_value); order != 0)
            return order <=> 0;
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// The first difference decides; if one list is the start of the other, the shorter ranks lower:
// "alpha" before "alpha.1". An empty list thus ranks below a filled one, which suits build
// metadata but is the reverse of the rule for a pre-release, so compare_precedence settles that
// case before it calls this.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const auto order = compare_identifier(a[i], b[i]); order != 0)
            return order;
    }
    return a.size() <=> b.size();
}

} // namespace

Result<Version> Version::parse(std::string_view text) {
    Parts parts = TRY(Parser(text).run());
    Version version(parts.major, parts.minor, parts.patch);
    version.m_pre_release = std::move(parts.pre_release);
    version.m_build = std::move(parts.build);
    return version;
}

// The first identifier brings the "-" or "+" and the later ones a ".", so a pre-release of "rc"
// and "1" becomes "-rc.1" and an empty list writes nothing.
std::string Version::to_string() const {
    std::string out = std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_patch);
    for (std::size_t i = 0; i < m_pre_release.size(); ++i)
        out += (i == 0 ? "-" : ".") + m_pre_release[i];
    for (std::size_t i = 0; i < m_build.size(); ++i)
        out += (i == 0 ? "+" : ".") + m_build[i];
    return out;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
    if (a.m_major != b.m_major)
        return a.m_major <=> b.m_major;
    if (a.m_minor != b.m_minor)
        return a.m_minor <=> b.m_minor;
    if (a.m_patch != b.m_patch)
        return a.m_patch <=> b.m_patch;
    // A pre-release ranks below the release it leads to.
    if (a.m_pre_release.empty() != b.m_pre_release.empty())
        return a.m_pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_identifiers(a.m_pre_release, b.m_pre_release);
}

// 1.0.0 ranks below 1.0.0+1 and that below 1.0.0+2, though compare_precedence calls all three
// equal.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (const auto order = compare_precedence(a, b); order != 0)
        return order;
    return compare_identifiers(a.m_build, b.m_build);
}

} // namespace orvane::semver
