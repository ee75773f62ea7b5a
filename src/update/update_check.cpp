/*
 * Asks the configured endpoints in order for a release manifest and decides whether it offers an
 * update. check_for_update expands each endpoint, fetch sorts the answer into an outcome, and that
 * outcome either ends the check or passes on to the next endpoint. The first manifest that can be
 * read settles the matter; later endpoints are not asked for a newer one. The version rule is then
 * applied, and choose_entry picks the archive URL and signature for this platform.
 */
#include "update/update_check.h"

#include "support/fast_json.h"
#include "support/http_text.h"
#include "update/endpoint_template.h"
#include "update/platform_values.h"
#include "update/release_manifest.h"
#include "update/updater_errors.h"
#include "url/url.h"

namespace orvane::update {

namespace {

// One endpoint's answer. NoUpdate and Fatal end the check, Skipped and Failed move on to the next
// endpoint, and only Failed leaves an error to report; the body matters for Manifest alone.
struct Fetched {
    enum class Outcome { NoUpdate, Manifest, Skipped, Failed, Fatal } outcome = Outcome::Skipped;
    std::string body;
    Error error{""};
};

bool has_accept(const std::vector<http::Header>& headers) {
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, "accept"))
            return true;
    }
    return false;
}

Fetched fetch(const std::string& url, const std::vector<http::Header>& headers,
              const http::ClientSettings& settings) {
    Fetched fetched;
    http::Handlers handlers;
    bool manifest_answer = false;
    // Only a 2xx answer other than 204 has a body worth reading.
    handlers.on_head = [&](const http::ResponseHead& head) {
        manifest_answer = head.status >= 200 && head.status < 300 && head.status != 204;
        return manifest_answer;
    };
    handlers.on_piece = [&](std::string_view piece) { fetched.body.append(piece); };
    auto head = http::get(url, headers, settings, handlers);
    if (!head) {
        // Only an exchange that brought no answer leaves room for the next endpoint: a
        // manifest body that cannot be read to its end ends the check.
        const bool no_answer = head.error().kind == http::kTransferFailed && !manifest_answer;
        fetched.outcome = no_answer ? Fetched::Outcome::Failed : Fetched::Outcome::Fatal;
        fetched.error = head.error();
        return fetched;
    }
    // An error status such as 404 or 500 is an answer, not a failure: the endpoint is passed over
    // without recording an error.
    if (head->status < 200 || head->status > 299)
        fetched.outcome = Fetched::Outcome::Skipped;
    else if (head->status == 204)
        fetched.outcome = Fetched::Outcome::NoUpdate;
    else
        fetched.outcome = Fetched::Outcome::Manifest;
    return fetched;
}

// The release is offered under the caller's rule.
bool offered(const semver::Version& release, const semver::Version& current, bool allow_downgrades) {
    // With 1.2.0 running, release 1.1.0 is offered only when downgrades are allowed, 1.3.0 either
    // way, and 1.2.0 under neither rule.
    return allow_downgrades ? release != current : release > current;
}

Result<std::pair<std::string, std::string>> choose_entry(const ReleaseManifest& manifest,
                                                         const std::optional<std::string>& target) {
    // Without platform entries both the URL and the signature must be present, as they are
    // dereferenced unchecked.
    if (!manifest.platforms)
        return std::pair{*manifest.url, *manifest.signature};
    const auto& platforms = *manifest.platforms;
    // A target named by the caller is matched exactly, with no fallback to the general key.
    if (target) {
        auto it = platforms.find(*target);
        if (it == platforms.end())
            return std::unexpected(platform_missing(*target));
        return std::pair{it->second.url, it->second.signature};
    }
    const std::string os_arch = std::string(kOsName) + "-" + std::string(kArch);
    // The specific key comes first: a build of kind app tries darwin-x86_64-app, then
    // darwin-x86_64.
    const std::vector<std::string> keys{os_arch + "-" + std::string(package_kind()), os_arch};
    for (const auto& key : keys) {
        if (auto it = platforms.find(key); it != platforms.end())
            return std::pair{it->second.url, it->second.signature};
    }
    return std::unexpected(fallback_platforms_missing(keys));
}

// More values (keys counted) than `limit` in the JSON text, judged before parsing. Past
// the first, every value or key follows a "," or ":", or the "[" or "{" that opens a
// container holding it.
bool more_values_than(std::string_view text, std::size_t limit) {
    auto opens_empty = [&](std::size_t at) {
        size_t next = text.find_first_not_of(" \t\r\n", at + 1);
        return next != std::string_view::npos && (text[next] == ']' || text[next] == '}');
    };
    // Starts at one for the outermost value. The text {"a":[1,2]} counts to 5: that one, then one
    // each for the brace, the colon, the bracket and the comma, matching the object, its key, the
    // array and two numbers. An empty container adds nothing beyond itself.
    std::size_t values = 1;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its commas to the count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"')
            in_string = true;
        else if (c == ',' || c == ':' || ((c == '[' || c == '{') && !opens_empty(i)))
            ++values;
        if (values > limit)
            return true;
    }
    return false;
}

std::string without_bom(std::string body) {
    if (body.starts_with("\xEF\xBB\xBF"))
        body.erase(0, 3);
    return body;
}

} // namespace

// Overwrites the first header of that name, whatever its case, in its existing position, or
// appends a new one.
void set_header(std::vector<http::Header>& headers, http::Header header) {
    for (auto& h : headers) {
        if (equals_ignoring_case(h.name, header.name)) {
            h = std::move(header);
            return;
        }
    }
    headers.push_back(std::move(header));
}

http::ClientSettings client_settings(const UpdaterConfig& config,
                                     std::optional<std::chrono::milliseconds> timeout,
                                     const std::optional<std::string>& proxy, std::stop_token stop) {
    http::ClientSettings settings;
    settings.https_only = !config.dangerous_insecure_transport_protocol;
    settings.stop = std::move(stop);
    settings.user_agent = kUserAgent;
    settings.accept_invalid_certs = config.dangerous_accept_invalid_certs;
    settings.accept_invalid_hostnames = config.dangerous_accept_invalid_hostnames;
    settings.timeout = timeout;
    settings.proxy = proxy;
    return settings;
}

Result<std::optional<AvailableUpdate>>
check_for_update(const UpdaterConfig& config, const semver::Version& current, const CheckOptions& options,
                 const std::function<Result<std::string>()>& install_path) {
    if (config.endpoints.empty())
        return make_error(kNoEndpoints);
    // Resolved before any request, so an installation that cannot be located fails without network
    // traffic.
    const std::string path = TRY(install_path());

    std::vector<http::Header> request_headers = options.headers;
    // Added to a copy and only when the caller set no accept header of their own; the update
    // returned below carries the caller's headers without this default.
    if (!has_accept(request_headers))
        request_headers.push_back({"accept", "application/json"});
    auto settings = client_settings(config, options.timeout, options.proxy, options.stop);
    settings.max_body_bytes = kMaxManifestBytes;

    // Without a target the template receives darwin, whereas choose_entry is given no target and
    // so builds its own keys.
    const TemplateValues values{current.to_string(), options.target.value_or(std::string(kOsName)),
                                std::string(kArch), std::string(package_kind())};
    // Holds the latest transfer or manifest error. A skipped endpoint leaves it alone: if the
    // first endpoint fails to connect and the second answers 404, the connection error is
    // reported; if all answer 404, the result is kNoRelease.
    std::optional<Error> last_error;
    std::optional<ReleaseManifest> manifest;
    std::string raw;
    for (const auto& endpoint : config.endpoints) {
        // A malformed or disallowed endpoint ends the whole check, even when later ones are
        // usable.
        auto url = TRY(url::Url::parse(expand_endpoint(endpoint, values)));
        TRY_VOID(http::check_settings(settings));
        TRY_VOID(http::check_url(url.href(), settings));
        auto fetched = fetch(url.href(), request_headers, settings);
        using Outcome = Fetched::Outcome;
        if (fetched.outcome == Outcome::Fatal)
            return std::unexpected(fetched.error);
        if (fetched.outcome == Outcome::Failed) {
            last_error = fetched.error;
            continue;
        }
        if (fetched.outcome == Outcome::Skipped)
            continue;
        // A 204 is a definite answer and wins over errors from earlier endpoints.
        if (fetched.outcome == Outcome::NoUpdate)
            return std::optional<AvailableUpdate>();
        // Counted before parsing because a small body can hold very many values, each costing far
        // more memory once parsed than its text.
        if (more_values_than(fetched.body, kMaxManifestValues))
            return make_error("error decoding response body: more than " +
                              std::to_string(kMaxManifestValues) + " JSON values");
        std::vector<std::string> repeated;
        nlohmann::json value;
        try {
            value = parse_json(fetched.body, &repeated);
        } catch (const nlohmann::json::exception& e) {
            return make_error(std::string("error decoding response body: ") + e.what());
        }
        // JSON that parses but is not a valid manifest lets the next endpoint try, while a body
        // that is not JSON has already ended the check above.
        auto read = read_manifest(value, repeated);
        if (!read) {
            last_error = read.error();
            continue;
        }
        manifest = std::move(*read);
        raw = without_bom(std::move(fetched.body));
        // Clears errors left by earlier endpoints, which would otherwise be returned just below
        // despite this manifest.
        last_error.reset();
        break;
    }
    if (last_error)
        return std::unexpected(*last_error);
    if (!manifest)
        return make_error(kNoRelease);

    // Decided before an entry is chosen, so a manifest lacking this platform is an error only when
    // its version would be offered.
    if (!offered(manifest->version, current, options.allow_downgrades))
        return std::optional<AvailableUpdate>();
    auto [download_url, signature] = TRY(choose_entry(*manifest, options.target));
    AvailableUpdate update;
    update.current_version = current.to_string();
    update.version = manifest->version.to_string();
    update.date = manifest->pub_date;
    update.notes = manifest->notes;
    update.download_url = std::move(download_url);
    update.signature = std::move(signature);
    update.raw_manifest = std::move(raw);
    update.headers = options.headers;
    update.proxy = options.proxy;
    update.install_path = path;
    update.config = config;
    return std::optional(std::move(update));
}

} // namespace orvane::update
