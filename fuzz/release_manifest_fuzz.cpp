// The release manifest comes from the network: the body is parsed as the update check
// parses it, then read. Whatever is accepted must be what the updater can use: a version
// that writes and reads back as itself, a publication date that does too, and URLs
// already in their serialized form.

#include "fuzz_input.h"
#include "update/release_manifest.h"
#include "url/url.h"

namespace {

using namespace orvane;
constexpr const char* kTarget = "release_manifest_fuzz";

void check_url(const std::string& text) {
    const auto url = url::Url::parse(text);
    if (!url || url->href() != text)
        fuzz::fail(kTarget, "an archive URL that is not a serialized URL", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    std::vector<std::string> repeated;
    const auto document = fuzz::read_json(text, repeated);
    if (!document)
        return 0;
    const nlohmann::json& value = *document;
    const auto manifest = update::read_manifest(value, repeated);
    if (!manifest) {
        if (manifest.error().message.empty())
            fuzz::fail(kTarget, "an error without a text", text);
        return 0;
    }
    const std::string version = manifest->version.to_string();
    const auto again = semver::Version::parse(version);
    if (!again || *again != manifest->version)
        fuzz::fail(kTarget, "the version does not read back", version);
    if (manifest->pub_date) {
        const auto written = rfc3339::format(*manifest->pub_date);
        if (written) {
            const auto reread = rfc3339::parse(*written);
            if (!reread || *reread != *manifest->pub_date)
                fuzz::fail(kTarget, "the publication date does not read back", *written);
        }
    }
    if (manifest->platforms) {
        for (const auto& [name, entry] : *manifest->platforms)
            check_url(entry.url);
    }
    if (manifest->url)
        check_url(*manifest->url);
    return 0;
}
