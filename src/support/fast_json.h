#pragma once

// A quick JSON reader for the common shape of page calls: plain ASCII strings without
// escapes, integers and large arrays of small numbers (binary payloads on the message
// path arrive as arrays of millions of numbers, where the general parser spends seconds).
// Anything it does not handle (escapes, non-ASCII text, odd numbers, deep nesting) or any
// malformed text gives nullopt, and the caller parses with the general parser, which
// yields the same value or the exact error text.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Both readers keep the last value of a key given twice in one object; with
// `repeated_keys` they also append the JSON pointer of each such key (as "/a/0/key"),
// once per object, leaving out what lay inside a value a later copy of its key replaced.
// The pointers together stay within twice the text's size (and 4 KiB): past that, a
// document of many repeated keys under long ones has its later ones unnamed.
std::optional<nlohmann::json> parse_json_quick(std::string_view text,
                                               std::vector<std::string>* repeated_keys = nullptr);

// The quick reader, else the general parser: the value, or the general parser's exception
// with its text: `nlohmann::json::parse_error`, or `out_of_range` for a number beyond a
// double ("1e400"). Documents nested more than 128 levels deep are refused with a
// parse_error ("recursion limit exceeded"). Callers catch `nlohmann::json::exception`.
nlohmann::json parse_json(std::string_view text, std::vector<std::string>* repeated_keys = nullptr);

} // namespace orvane
