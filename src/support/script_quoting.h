#pragma once

// Quoting for the privileged replacement: a path as one POSIX shell word, and a text as an
// AppleScript string literal (written, and read back by the Linux stand-in for the
// system's script runner). Pure.

#include "support/error.h"

#include <string>
#include <string_view>

namespace orvane::script_quoting {

// The text in single quotes, each single quote inside written as '\'' (close, escaped
// quote, open): the shell takes every character literally.
std::string shell_word(std::string_view text);

// The text in double quotes with every backslash and double quote preceded by a backslash.
std::string applescript_string(std::string_view text);

// The value of the AppleScript string literal that starts `source` (at its opening double
// quote); `end` receives the offset just past the closing quote. Besides \\ and \" it
// reads \n, \r and \t; any other escape, or a missing closing quote, is an error.
Result<std::string> read_applescript_string(std::string_view source, size_t& end);

} // namespace orvane::script_quoting
