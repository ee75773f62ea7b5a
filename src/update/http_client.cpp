/*
 * Performs one blocking GET through libcurl, whose functions are reached through a table obtained
 * at run time. `get` builds the handle, the header list and the options; during `easy_perform`
 * libcurl calls `on_header` and `on_body`, which both write into one Transfer on `get`'s stack.
 * The caller's `on_head` runs at most once, before the first piece of body or, when there is none,
 * after the transfer. The flags left in the Transfer then let `get` tell a deliberate stop from a
 * real failure.
 */
#include "update/http_client.h"

#include "support/http_text.h"
#include "update/curl_library.h"
#include "url/url.h"

#include <algorithm>
#include <array>
#include <curl/curl.h>
#include <memory>
#include <utility>

namespace orvane::http {

namespace {

// State the libcurl callbacks share during one `get`. The pointers are borrowed and must stay
// valid until `easy_perform` returns.
struct Transfer {
    const CurlLibrary* curl = nullptr;
    const Handlers* handlers = nullptr;
    std::uint64_t max_body = 0;
    ResponseHead head;
    bool head_seen = false;
    bool read_body = true;
    bool stopped = false; // the caller declined the body
    bool too_large = false;
    std::uint64_t received = 0;
};

// Each response (redirects and interim ones included) starts with its status line; only
// the last one's headers are kept.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->head.headers.clear();
        // The line is still untrimmed here, so its size is the full count. libcurl aborts the
        // transfer when a header callback returns any other number.
        return line.size();
    }
    // libcurl passes the line ending along. The blank line that closes a head becomes empty here,
    // has no colon and so adds no header.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        transfer->head.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trim_http_whitespace(line.substr(colon + 1)))});
    return size * count;
}

// Hands the final status and headers to the caller; `head_seen` makes repeated calls harmless. It
// can run at the first piece of body because libcurl does not deliver the body of a redirect it
// follows, so that piece belongs to the final response.
void announce_head(Transfer& transfer, CURL* curl) {
    if (transfer.head_seen)
        return;
    transfer.head_seen = true;
    transfer.curl->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    if (transfer.handlers->on_head)
        transfer.read_body = transfer.handlers->on_head(transfer.head);
}

// Pairs the transfer with its handle, which `announce_head` needs to ask for the status code.
struct WriteContext {
    Transfer* transfer;
    CURL* curl;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<WriteContext*>(user);
    Transfer& transfer = *context->transfer;
    const size_t length = size * count;
    announce_head(transfer, context->curl);
    // The returned error makes `easy_perform` fail with CURLE_WRITE_ERROR; `stopped` is what lets
    // `get` still treat that as success.
    if (!transfer.read_body) {
        transfer.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Counted before delivery, so the piece that crosses the limit is not handed on. With a limit
    // of 10, pieces of 6 and 4 bytes pass, while 6 and 5 make 11 and fail after the first was
    // delivered.
    transfer.received += length;
    if (transfer.received > transfer.max_body) {
        transfer.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (transfer.handlers->on_piece && length > 0)
        transfer.handlers->on_piece(std::string_view(data, length));
    return length;
}

// The deleters carry the library table because the cleanup functions are reached through it.
struct CurlDeleter {
    const CurlLibrary* library;
    void operator()(CURL* curl) const { library->easy_cleanup(curl); }
};
struct SlistDeleter {
    const CurlLibrary* library;
    void operator()(curl_slist* list) const { library->slist_free_all(list); }
};

} // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

Result<void> check_settings(const ClientSettings& settings) {
    if (!settings.proxy)
        return {};
    auto proxy = url::Url::parse(*settings.proxy);
    if (!proxy)
        return make_error("invalid proxy URL: " + proxy.error().message);
    static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                                 "socks4a", "socks5", "socks5h"};
    auto scheme = proxy->scheme();
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end())
        return make_error("unknown proxy scheme `" + std::string(scheme) + "`");
    return {};
}

Result<ResponseHead> get(const std::string& url, const std::vector<Header>& headers,
                         const ClientSettings& settings, const Handlers& handlers) {
    // Checked first, so a bad proxy is reported before libcurl is even requested.
    TRY_VOID(check_settings(settings));
    const CurlLibrary& api = *TRY(curl_library());
    std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init(), CurlDeleter{&api});
    if (!curl)
        return make_error("failed to set up the HTTP client");
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, SlistDeleter> list(nullptr, SlistDeleter{&api});
    for (const auto& h : headers) {
        // "Name;" is how an empty value is sent; "Name:" would remove the header.
        std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        // On failure the append returns null and leaves the old list intact, so `list` still owns
        // and frees it.
        curl_slist* grown = api.slist_append(list.get(), line.c_str());
        if (!grown)
            return make_error("failed to set up the HTTP client");
        (void)list.release();
        // The old pointer had to be released first: appending usually returns the same first node,
        // and `reset` would otherwise free the list that was just extended.
        list.reset(grown);
    }

    // libcurl keeps raw pointers to `transfer`, `write`, `error_text` and the header list, so all
    // of them must live until `easy_perform` has returned.
    Transfer transfer;
    transfer.curl = &api;
    transfer.handlers = &handlers;
    transfer.max_body = settings.max_body_bytes;
    WriteContext write{&transfer, c};
    std::array<char, CURL_ERROR_SIZE> error_text{};

    api.easy_setopt(c, CURLOPT_URL, url.c_str());
    api.easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals, which do not mix with requests made on worker threads.
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirect targets have their own protocol list; both are set so that a redirect cannot lead
    // to another scheme such as file.
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // An eleventh redirect fails the request.
    api.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(c, CURLOPT_USERAGENT, settings.user_agent.c_str());
    api.easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, error_text.data());
    api.easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    api.easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    // Larger reads: fewer pieces (and progress messages) for a large archive.
    api.easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &write);
    // Certificate and host name checks are separate options, both on by default in libcurl, so
    // each is changed only when its own setting asks for it.
    if (settings.accept_invalid_certs)
        api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    if (settings.accept_invalid_hostnames)
        api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    // libcurl reads 0 as "no limit", so a zero or negative duration is raised to 1 ms and still
    // expires.
    if (settings.timeout)
        api.easy_setopt(c, CURLOPT_TIMEOUT_MS,
                        static_cast<long>(std::max<long long>(1, settings.timeout->count())));
    // When this is left unset, libcurl falls back to the proxy environment variables, such as
    // https_proxy.
    if (settings.proxy)
        api.easy_setopt(c, CURLOPT_PROXY, settings.proxy->c_str());

    // An HTTP error status is not a failure here: a 404 still yields CURLE_OK, and the caller
    // judges it from the returned head.
    CURLcode code = api.easy_perform(c);
    // Tested before `code`, because crossing the limit also surfaces as CURLE_WRITE_ERROR and
    // would otherwise get only libcurl's general text.
    if (transfer.too_large)
        return make_error("the response body is larger than " + std::to_string(transfer.max_body) + " bytes");
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stopped)) {
        std::string text = api.easy_strerror(code);
        // The buffer stays empty when libcurl has no detail beyond the general text for the code.
        if (error_text[0] != '\0')
            text += ": " + std::string(error_text.data());
        return make_error(text);
    }
    // A response without a body never reached the body callback.
    announce_head(transfer, c);
    return std::move(transfer.head);
}

std::string reason_phrase(long status) {
    static const std::pair<long, const char*> kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status)
            return phrase;
    }
    // Codes missing from the table, such as 306 or 599, end here.
    return "<unknown status code>";
}

} // namespace orvane::http
