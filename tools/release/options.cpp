/*
 * Reads the arguments in one pass into `Options`, stopping at the first unknown, repeated or
 * incomplete option, and then checks that the combination fits the chosen mode. Callers can
 * therefore rely on the required fields being filled.
 */
#include "options.h"

#include <set>

namespace orvane::release_tool {

Result<Options> parse_options(const std::vector<std::string>& arguments) {
    Options options;
    // Holds option names, not values: a value is consumed with its option, so `--notes --out`
    // takes `--out` as the text.
    std::set<std::string> seen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (!seen.insert(name).second)
            return make_error(name + " is given twice");
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--generate-key") {
            options.generate_key = true;
            continue;
        }
        if (name == "--unencrypted") {
            options.unencrypted = true;
            continue;
        }
        // Notes are left out of this table because they are optional-typed: an empty text still
        // counts as given, while an empty value for the others counts as missing.
        std::string* value = name == "--bundle"     ? &options.bundle
                             : name == "--version"  ? &options.version
                             : name == "--key"      ? &options.key
                             : name == "--base-url" ? &options.base_url
                             : name == "--out"      ? &options.out
                                                    : nullptr;
        if (!value && name != "--notes")
            return make_error("unknown option `" + name + "`");
        if (i + 1 == arguments.size())
            return make_error(name + " needs a value");
        if (value)
            *value = arguments[++i];
        else
            options.notes = arguments[++i];
    }
    // Help wins over missing options, but an unknown or repeated one has already returned an
    // error.
    if (options.help)
        return options;
    if (options.key.empty())
        return make_error("--key is required");
    if (options.generate_key) {
        if (!options.bundle.empty() || !options.version.empty() || options.notes ||
            !options.base_url.empty() || !options.out.empty())
            return make_error("--generate-key takes only --key and --unencrypted");
        return options;
    }
    if (options.unencrypted)
        return make_error("--unencrypted goes with --generate-key");
    const std::pair<const char*, bool> required[] = {{"--bundle", !options.bundle.empty()},
                                                     {"--version", !options.version.empty()},
                                                     {"--notes", options.notes.has_value()},
                                                     {"--base-url", !options.base_url.empty()},
                                                     {"--out", !options.out.empty()}};
    // The first gap in table order is the one reported.
    for (const auto& [name, given] : required) {
        if (!given)
            return make_error(std::string(name) + " is required");
    }
    return options;
}

} // namespace orvane::release_tool
