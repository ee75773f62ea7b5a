#pragma once

// Pure algorithms on "/"-separated path texts: splitting into components, normalising,
// joining, and the parent, extension and last name of a path. No file system access.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::path_text {

struct Component {
    enum class Kind { root, current, parent, name };
    Kind kind;
    std::string_view text; // the component's text within the path
    size_t end = 0;        // offset just past the component
};

// Splits at "/": a leading "/" is the root; empty parts and "." parts after the first
// component are skipped; a leading "." is the current directory; ".." is a parent.
std::vector<Component> components(std::string_view path);

// Appends `next` to `base` as the file system joins paths: an absolute `next` replaces
// `base`; otherwise a "/" goes between them unless `base` is empty or ends with one.
std::string push(std::string base, std::string_view next);

// Resolves "." and ".." without touching the disk. `text_names` appends names as text (a
// trailing backslash also counts as a separator); otherwise names are joined as paths.
std::string normalise(std::string_view path, bool text_names);

// The path without its last component; none when there is nothing to remove.
std::optional<std::string> parent(std::string_view path);

// The last component when it is a name.
std::optional<std::string> file_name(std::string_view path);

// The part of the last name after its last "."; none for a name without a "." or whose
// only "." is its first character.
std::optional<std::string> extension(std::string_view path);

} // namespace orvane::path_text
