#pragma once

// ECMAScript regular expressions (the syntax and semantics of the "v" flag, optionally
// with "i") on top of PCRE2. The pattern is validated against the ECMAScript grammar
// and rewritten into PCRE2 syntax where the two differ (".", "\s", class set
// operations, escapes), so a pattern JavaScript rejects is rejected here too.
//
// A compiled RegExp is immutable and may be used from several threads at once.

#include "support/error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::url {

class RegExp {
  public:
    // Fails with a description when `pattern` is not a valid ECMAScript pattern (or
    // one PCRE2 cannot run, such as a lookbehind of unbounded length).
    static Result<RegExp> compile(std::string_view pattern, bool ignore_case);

    // The ECMAScript pattern rewritten for PCRE2 (for diagnostics).
    static Result<std::string> translate(std::string_view pattern);

    // Matches from the start of `subject` (valid UTF-8), as RegExpBuiltinExec does for a
    // pattern anchored with "^". On a match, `captures` (when given) receives groups
    // 1..n, none for a group that did not participate.
    bool exec(std::string_view subject, std::vector<std::optional<std::string>>* captures = nullptr) const;

    size_t capture_count() const;

  private:
    struct Compiled;
    explicit RegExp(std::shared_ptr<const Compiled> compiled) : m_compiled(std::move(compiled)) {}
    std::shared_ptr<const Compiled> m_compiled;
};

} // namespace orvane::url
