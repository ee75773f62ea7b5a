#pragma once

// Semantic Versioning 2.0.0 values (semver.org).
//
// Parsing is strict: exactly MAJOR.MINOR.PATCH, optional "-" pre-release and "+" build
// metadata, no leading zeros in the three numbers or in numeric pre-release
// identifiers, no "v" prefix, no surrounding whitespace. The three numbers must fit
// in 64 bits (a larger one is refused with a clear error); numeric pre-release
// identifiers have no size limit.
//
// Three comparisons, each with its own use:
//   compare_precedence   semver.org item 11; build metadata is ignored.
//   operator<=>          precedence, then build metadata breaks the tie: none ranks
//                        below some, otherwise identifiers compare like pre-release
//                        identifiers. "Newer than" in the updater is `>` here.
//   operator==           every part equal, build metadata included (as text).
//                        "Differs from" in the updater is `!=` here.
// The orders agree: `a == b` exactly when `(a <=> b) == 0`.
//
// Values are immutable and thread-safe to share.

#include "support/error.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::semver {

class Version {
  public:
    Version() = default;
    Version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch)
        : m_major(major), m_minor(minor), m_patch(patch) {}

    // Error texts start with "invalid semantic version " and the quoted input.
    static Result<Version> parse(std::string_view text);

    std::uint64_t major() const { return m_major; }
    std::uint64_t minor() const { return m_minor; }
    std::uint64_t patch() const { return m_patch; }
    // Dot-separated identifiers; empty when there is none.
    const std::vector<std::string>& pre_release() const { return m_pre_release; }
    const std::vector<std::string>& build() const { return m_build; }

    // The canonical text; `parse(v.to_string()) == v`.
    std::string to_string() const;

    friend std::strong_ordering compare_precedence(const Version& a, const Version& b);
    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b) = default;

  private:
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    std::vector<std::string> m_pre_release;
    std::vector<std::string> m_build;
};

} // namespace orvane::semver
