/*
 * Works on paths purely as text, without touching the file system, so symbolic links are not
 * followed. A path is split into components that remember where they end in the original, and the
 * parent, file name, extension and normalised form are all derived from that list.
 */
#include "support/path_text.h"

namespace orvane::path_text {

// The parts are views into `path`, which must outlive them. Repeated slashes and inner "." parts
// are dropped: "/a//./b/" gives the root, "a" and "b".
std::vector<Component> components(std::string_view path) {
    std::vector<Component> out;
    size_t pos = 0;
    if (path.starts_with('/')) {
        out.push_back({Component::Kind::root, path.substr(0, 1), 1});
        pos = 1;
    } else if (path == "." || path.starts_with("./")) {
        // Only a leading "." is kept as a component; the loop below skips later ones.
        out.push_back({Component::Kind::current, path.substr(0, 1), 1});
        pos = 1;
    }
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view part = path.substr(pos, end - pos);
        if (part == "..")
            out.push_back({Component::Kind::parent, part, end});
        else if (!part.empty() && part != ".")
            out.push_back({Component::Kind::name, part, end});
        pos = end + 1;
    }
    return out;
}

// An absolute `next` replaces `base` altogether.
std::string push(std::string base, std::string_view next) {
    if (next.starts_with('/'))
        return std::string(next);
    if (!base.empty() && !base.ends_with('/'))
        base += '/';
    base += next;
    return base;
}

std::optional<std::string> parent(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back().kind == Component::Kind::root)
        return std::nullopt;
    if (parts.size() == 1)
        return std::string();
    // Cuts the original text where the second-last component ends, so "/a//b/" gives "/a".
    return std::string(path.substr(0, parts[parts.size() - 2].end));
}

namespace {

// Removes the last component of a normalised text, keeping the root.
void pop(std::string& text) {
    // Nothing lies above the root or an empty text, so extra ".." parts vanish: "/../a" normalises
    // to "/a" and "../a" to "a".
    if (text.empty() || text == "/")
        return;
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        text.clear();
    else
        text.resize(slash == 0 ? 1 : slash);
}

} // namespace

std::string normalise(std::string_view path, bool text_names) {
    std::string out;
    for (const auto& part : components(path)) {
        switch (part.kind) {
        case Component::Kind::root:
            out += '/';
            break;
        case Component::Kind::current:
            break;
        case Component::Kind::parent:
            pop(out);
            break;
        case Component::Kind::name:
            if (!text_names) {
                out = push(std::move(out), part.text);
                break;
            }
            // Here a name ending in a backslash also counts as separated, and no "/" is added
            // after it.
            if (!out.empty() && !out.ends_with('/') && !out.ends_with('\\'))
                out += '/';
            out += part.text;
            break;
        }
    }
    return out;
}

std::optional<std::string> file_name(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back().kind != Component::Kind::name)
        return std::nullopt;
    return std::string(parts.back().text);
}

std::optional<std::string> extension(std::string_view path) {
    auto name = file_name(path);
    if (!name)
        return std::nullopt;
    size_t dot = name->rfind('.');
    // A dot in first place marks a hidden name, not an extension: ".bashrc" has none, while "a."
    // has an empty one.
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name->substr(dot + 1);
}

} // namespace orvane::path_text
