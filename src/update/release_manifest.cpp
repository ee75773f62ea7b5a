/*
 * Turns parsed JSON into a ReleaseManifest, or into the first error met. Repeated keys cannot be
 * seen in the parsed value, so they arrive separately as JSON pointers and are looked up by the
 * path of each known field. A manifest that comes out has either a platform map or both a
 * top-level URL and signature, and choose_entry in the update check relies on that when it
 * dereferences them.
 */
#include "update/release_manifest.h"

#include "support/json_read.h"
#include "url/url.h"

#include <algorithm>

namespace orvane::update {

namespace {

using nlohmann::json;

// Escapes a key as JSON Pointer requires, so that it compares equal to the parser's pointers:
// `a/b~c` becomes `a~1b~0c`. Going character by character keeps the `~` of an inserted `~1` from
// being escaped again.
std::string pointer_token(std::string_view key) {
    std::string out;
    for (char c : key)
        out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    return out;
}

bool repeated(const std::vector<std::string>& repeated_keys, const std::string& pointer) {
    return std::find(repeated_keys.begin(), repeated_keys.end(), pointer) != repeated_keys.end();
}

Error duplicate(std::string_view field) {
    return Error("duplicate field `" + std::string(field) + "`");
}

// An optional text field: absent and null are none.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<std::string>();
    return std::optional(TRY(json_read::string(*it)));
}

// Returns the parsed URL's serialized form rather than the text as served, so an invalid URL fails
// here and not at download time.
Result<std::string> url_text(const json& value) {
    auto text = TRY(json_read::string(value));
    auto parsed = TRY(url::Url::parse(text));
    return std::string(parsed.href());
}

Result<PlatformEntry> read_entry(const json& value, const std::string& pointer,
                                 const std::vector<std::string>& repeated_keys) {
    if (!value.is_object())
        return std::unexpected(json_read::invalid_type(value, "struct ReleaseManifestPlatform"));
    // Repeats are checked before presence and type, which decides the error reported when an entry
    // has several problems.
    for (const char* field : {"url", "signature"}) {
        if (repeated(repeated_keys, pointer + "/" + field))
            return std::unexpected(duplicate(field));
    }
    PlatformEntry entry;
    auto url = value.find("url");
    if (url == value.end())
        return make_error("missing field `url`");
    entry.url = TRY(url_text(*url));
    auto signature = value.find("signature");
    if (signature == value.end())
        return make_error("missing field `signature`");
    entry.signature = TRY(json_read::string(*signature));
    return entry;
}

} // namespace

Result<ReleaseManifest> read_manifest(const json& value, const std::vector<std::string>& repeated_keys) {
    if (!value.is_object())
        return std::unexpected(json_read::invalid_type(value, "struct InnerRemoteRelease"));
    // "name" is another spelling of "version": both at once is the field twice.
    if (repeated(repeated_keys, "/version") || repeated(repeated_keys, "/name") ||
        (value.contains("version") && value.contains("name")))
        return std::unexpected(duplicate("version"));
    for (const char* field : {"notes", "pub_date", "platforms", "url", "signature"}) {
        if (repeated(repeated_keys, std::string("/") + field))
            return std::unexpected(duplicate(field));
    }

    ReleaseManifest manifest;
    // At most one of the two spellings is present by now; `version` and `name` together were
    // refused above.
    auto version = value.contains("version") ? value.find("version") : value.find("name");
    if (version == value.end())
        return make_error("missing field `version`");
    std::string version_text = TRY(json_read::string(*version));
    std::string_view unprefixed = version_text;
    // Removes every leading `v`, so both `v1.2.3` and `vv1.2.3` parse as 1.2.3. An upper-case `V`
    // stays and goes to the parser.
    while (unprefixed.starts_with('v'))
        unprefixed.remove_prefix(1);
    manifest.version = TRY(semver::Version::parse(unprefixed));

    if (auto url = value.find("url"); url != value.end() && !url->is_null())
        manifest.url = TRY(url_text(*url));
    manifest.notes = TRY(optional_text(value, "notes"));
    manifest.signature = TRY(optional_text(value, "signature"));
    if (auto platforms = value.find("platforms"); platforms != value.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return std::unexpected(json_read::invalid_type(*platforms, "a map"));
        std::map<std::string, PlatformEntry> entries;
        // One bad entry fails the whole manifest, even when it belongs to another platform.
        for (const auto& [key, entry] : platforms->items())
            entries[key] = TRY(read_entry(entry, "/platforms/" + pointer_token(key), repeated_keys));
        // An empty object still counts as present, so the top-level fields are not required and
        // the lookup for a platform fails later instead.
        manifest.platforms = std::move(entries);
    }

    if (auto date = TRY(optional_text(value, "pub_date"))) {
        auto parsed = rfc3339::parse(*date);
        if (!parsed)
            return make_error("invalid value for `pub_date`: " + parsed.error().message);
        manifest.pub_date = *parsed;
    }

    // A null `platforms` was left unset above and so needs the top-level pair, just like an absent
    // one.
    if (!manifest.platforms) {
        if (!manifest.url)
            return make_error("the `url` field was not set on the updater response");
        if (!manifest.signature)
            return make_error("the `signature` field was not set on the updater response");
    }
    return manifest;
}

} // namespace orvane::update
