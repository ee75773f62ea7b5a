#include "update/http_client.h"

#include "support/http_text.h"
#include "update/curl_library.h"
#include "url/url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <curl/curl.h>
#include <memory>
#include <new>
#include <utility>

namespace orvane::http {

namespace {

// Why a callback ended the transfer. Set inside the callbacks, where an exception's own
// text cannot safely be copied (the memory may be what ran out); the words come after.
enum class Failure { None, TooLarge, OutOfMemory, HandlerFailed, RedirectRefused };

struct Transfer {
    const CurlLibrary* curl = nullptr;
    CURL* handle = nullptr;
    const Handlers* handlers = nullptr;
    const ClientSettings* settings = nullptr;
    ResponseHead head;
    long line_status = 0;    // of the response whose header lines are arriving
    bool head_ended = false; // the blank line after them came
    bool head_seen = false;
    bool read_body = true;
    bool declined = false; // the caller declined the body
    std::uint64_t received = 0;
    Failure failure = Failure::None;
    std::string refused_redirect; // the text, when a redirect was refused
};

Error cannot_be_set_up(std::string_view why) {
    return Error("the HTTP client cannot be set up: " + std::string(why), kCannotBeSetUp);
}

std::optional<std::string_view> refusal(std::string_view scheme, const ClientSettings& settings) {
    if (scheme != "http" && scheme != "https")
        return "only http and https are requested";
    if (settings.https_only && scheme != "https")
        return "it must use a secure protocol like `https`";
    return std::nullopt;
}

// The status code of a status line ("HTTP/1.1 301 Moved Permanently"), or 0.
long status_of(std::string_view line) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    long status = 0;
    std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
    return status;
}

bool followed(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl would follow `location` next: it must be a URL the settings allow, judged here
// rather than left to libcurl's protocol list, so the refusal says what happened.
void judge_redirect(Transfer& transfer, std::string_view location) {
    char* current = nullptr;
    transfer.curl->easy_getinfo(transfer.handle, CURLINFO_EFFECTIVE_URL, &current);
    auto target = current ? url::Url::parse(location, std::string_view(current)) : url::Url::parse(location);
    if (!target)
        return; // libcurl fails on it by itself
    if (auto reason = refusal(target->scheme(), *transfer.settings)) {
        transfer.refused_redirect =
            "the redirect to `" + target->href() + "` is refused: " + std::string(*reason);
        transfer.failure = Failure::RedirectRefused;
    }
}

// An exception inside a callback (most likely memory running out while a body grows)
// must not unwind through libcurl's C frames: it ends the transfer as a failure instead.
template <typename Body>
size_t guarded(Transfer& transfer, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        transfer.failure = Failure::OutOfMemory;
    } catch (...) {
        transfer.failure = Failure::HandlerFailed;
    }
    return CURL_WRITEFUNC_ERROR;
}

// Each response (redirects and interim ones included) starts with its status line; only
// the last one's headers are kept.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    return guarded(transfer, [&]() -> size_t {
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            transfer.head.headers.clear();
            transfer.line_status = status_of(line);
            transfer.head_ended = false;
            return size * count;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty()) {
            transfer.head_ended = true;
            return size * count;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return size * count;
        auto name = line.substr(0, colon);
        auto value = trim_http_whitespace(line.substr(colon + 1));
        if (followed(transfer.line_status) && equals_ignoring_case(name, "location")) {
            judge_redirect(transfer, value);
            if (transfer.failure != Failure::None)
                return CURL_WRITEFUNC_ERROR;
        }
        transfer.head.headers.push_back({std::string(name), std::string(value)});
        return size * count;
    });
}

void announce_head(Transfer& transfer) {
    if (transfer.head_seen)
        return;
    transfer.head_seen = true;
    transfer.curl->easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    if (transfer.handlers->on_head)
        transfer.read_body = transfer.handlers->on_head(transfer.head);
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    return guarded(transfer, [&]() -> size_t {
        const size_t length = size * count;
        announce_head(transfer);
        if (!transfer.read_body) {
            transfer.declined = true;
            return CURL_WRITEFUNC_ERROR;
        }
        transfer.received += length;
        if (transfer.received > transfer.settings->max_body_bytes) {
            transfer.failure = Failure::TooLarge;
            return CURL_WRITEFUNC_ERROR;
        }
        if (transfer.handlers->on_piece && length > 0)
            transfer.handlers->on_piece(std::string_view(data, length));
        return length;
    });
}

Error failure_text(const Transfer& transfer) {
    switch (transfer.failure) {
    case Failure::TooLarge:
        return Error("the response body is larger than " + std::to_string(transfer.settings->max_body_bytes) +
                     " bytes");
    case Failure::OutOfMemory:
        return Error("the response could not be kept: out of memory");
    case Failure::HandlerFailed:
        return Error("the response could not be kept");
    case Failure::RedirectRefused:
        return Error(transfer.refused_redirect);
    case Failure::None:
        break;
    }
    return Error("the transfer failed");
}

struct CurlDeleter {
    const CurlLibrary* library;
    void operator()(CURL* curl) const { library->easy_cleanup(curl); }
};
struct SlistDeleter {
    const CurlLibrary* library;
    void operator()(curl_slist* list) const { library->slist_free_all(list); }
};
struct MultiDeleter {
    const CurlLibrary* library;
    void operator()(CURLM* multi) const { library->multi_cleanup(multi); }
};

// Sets options one after another; the first failure is kept and the rest are skipped.
class Options {
  public:
    Options(const CurlLibrary& api, CURL* curl) : m_api(api), m_curl(curl) {}
    template <typename Value>
    void set(CURLoption option, Value value) {
        if (m_failed == CURLE_OK)
            m_failed = m_api.easy_setopt(m_curl, option, value);
    }
    // libcurl before 7.85 knows the protocol lists only as bit masks; a library that
    // knows neither form fails here rather than speaking every protocol it has.
    void protocols(CURLoption by_name, CURLoption by_mask, bool https_only) {
        if (m_failed != CURLE_OK)
            return;
        m_failed = m_api.easy_setopt(m_curl, by_name, https_only ? "https" : "http,https");
        if (m_failed == CURLE_UNKNOWN_OPTION)
            m_failed = m_api.easy_setopt(
                m_curl, by_mask, https_only ? long{CURLPROTO_HTTPS} : long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
    }
    CURLcode failed() const { return m_failed; }

  private:
    const CurlLibrary& m_api;
    CURL* m_curl;
    CURLcode m_failed = CURLE_OK;
};

// Runs the transfer of `easy` to its end, in a multi handle of its own so that a stop can
// wake the wait for the network at once. The transfer's result code, or an error when it
// could not run or was stopped.
Result<CURLcode> perform(const CurlLibrary& api, CURL* easy, const std::stop_token& stop) {
    std::unique_ptr<CURLM, MultiDeleter> multi(api.multi_init(), MultiDeleter{&api});
    if (!multi)
        return std::unexpected(cannot_be_set_up("no transfer handle"));
    if (CURLMcode added = api.multi_add_handle(multi.get(), easy); added != CURLM_OK)
        return std::unexpected(cannot_be_set_up(api.multi_strerror(added)));
    // Taken out before the multi handle goes (declared after it, so destroyed before it).
    struct Member {
        const CurlLibrary& api;
        CURLM* multi;
        CURL* easy;
        ~Member() { api.multi_remove_handle(multi, easy); }
    } member{api, multi.get(), easy};
    // Destroyed first: once it is gone no other thread wakes the handle.
    std::stop_callback wake(stop, [&api, m = multi.get()] { api.multi_wakeup(m); });
    while (!stop.stop_requested()) {
        int running = 0;
        if (CURLMcode code = api.multi_perform(multi.get(), &running); code != CURLM_OK)
            return make_error(api.multi_strerror(code));
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = api.multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE)
                    return message->data.result;
            }
            return make_error("the transfer ended without a result");
        }
        if (CURLMcode code = api.multi_poll(multi.get(), nullptr, 0, 1000, nullptr); code != CURLM_OK)
            return make_error(api.multi_strerror(code));
    }
    return make_error("the transfer was stopped: the application is shutting down", kStopped);
}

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
        return make_error("invalid proxy URL: " + proxy.error().message, kCannotBeSetUp);
    static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                                 "socks4a", "socks5", "socks5h"};
    auto scheme = proxy->scheme();
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end())
        return make_error("unknown proxy scheme `" + std::string(scheme) + "`", kCannotBeSetUp);
    return {};
}

Result<void> check_url(std::string_view text, const ClientSettings& settings) {
    auto parsed = url::Url::parse(text);
    if (!parsed)
        return make_error(parsed.error().message, kCannotBeSetUp);
    if (auto reason = refusal(parsed->scheme(), settings))
        return make_error("the URL `" + parsed->href() + "` is refused: " + std::string(*reason),
                          kCannotBeSetUp);
    return {};
}

Result<ResponseHead> get(const std::string& url, const std::vector<Header>& headers,
                         const ClientSettings& settings, const Handlers& handlers) {
    TRY_VOID(check_url(url, settings));
    TRY_VOID(check_settings(settings));
    auto library = curl_library();
    if (!library)
        return make_error(library.error().message, kCannotBeSetUp);
    const CurlLibrary& api = **library;
    std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init(), CurlDeleter{&api});
    if (!curl)
        return std::unexpected(cannot_be_set_up("no transfer handle"));
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, SlistDeleter> list(nullptr, SlistDeleter{&api});
    for (const auto& h : headers) {
        // "Name;" is how an empty value is sent; "Name:" would remove the header.
        std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        curl_slist* grown = api.slist_append(list.get(), line.c_str());
        if (!grown)
            return std::unexpected(cannot_be_set_up("no memory for the headers"));
        (void)list.release();
        list.reset(grown);
    }

    Transfer transfer;
    transfer.curl = &api;
    transfer.handle = c;
    transfer.handlers = &handlers;
    transfer.settings = &settings;
    std::array<char, CURL_ERROR_SIZE> error_text{};

    Options options(api, c);
    options.set(CURLOPT_URL, url.c_str());
    options.set(CURLOPT_HTTPGET, 1L);
    options.set(CURLOPT_NOSIGNAL, 1L);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    options.protocols(CURLOPT_PROTOCOLS_STR, CURLOPT_PROTOCOLS, settings.https_only);
    options.protocols(CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS, settings.https_only);
#pragma GCC diagnostic pop
    options.set(CURLOPT_FOLLOWLOCATION, 1L);
    options.set(CURLOPT_MAXREDIRS, 10L);
    options.set(CURLOPT_USERAGENT, settings.user_agent.c_str());
    options.set(CURLOPT_HTTPHEADER, list.get());
    options.set(CURLOPT_ERRORBUFFER, error_text.data());
    options.set(CURLOPT_HEADERFUNCTION, &on_header);
    options.set(CURLOPT_HEADERDATA, &transfer);
    options.set(CURLOPT_WRITEFUNCTION, &on_body);
    options.set(CURLOPT_WRITEDATA, &transfer);
    // Larger reads: fewer pieces (and progress messages) for a large archive.
    options.set(CURLOPT_BUFFERSIZE, 256L * 1024);
    if (settings.accept_invalid_certs)
        options.set(CURLOPT_SSL_VERIFYPEER, 0L);
    if (settings.accept_invalid_hostnames)
        options.set(CURLOPT_SSL_VERIFYHOST, 0L);
    if (settings.timeout)
        options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, settings.timeout->count())));
    if (settings.proxy)
        options.set(CURLOPT_PROXY, settings.proxy->c_str());
    if (options.failed() != CURLE_OK)
        return std::unexpected(cannot_be_set_up(api.easy_strerror(options.failed())));

    CURLcode code = TRY(perform(api, c, settings.stop));
    // A whole final head followed by a body that could not be read (cut, timed out, too
    // large): the caller still learns what the head said, then gets the failure.
    if (code != CURLE_OK && transfer.head_ended && transfer.line_status >= 200 &&
        !followed(transfer.line_status))
        guarded(transfer, [&] {
            announce_head(transfer);
            return size_t{0};
        });
    if (transfer.failure != Failure::None)
        return std::unexpected(failure_text(transfer));
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.declined)) {
        std::string text = api.easy_strerror(code);
        if (error_text[0] != '\0')
            text += ": " + std::string(error_text.data());
        return make_error(text);
    }
    // A response without a body never reached the body callback.
    guarded(transfer, [&] {
        announce_head(transfer);
        return size_t{0};
    });
    if (transfer.failure != Failure::None)
        return std::unexpected(failure_text(transfer));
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
