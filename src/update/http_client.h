#pragma once

// The updater's HTTP client: one GET at a time over libcurl (loaded on first use), with the settings every
// updater request shares (user agent, the two certificate switches, a total time limit,
// a proxy of any scheme the updater names) and the body handed over piece by piece as it
// arrives. No compressed transfer is asked for. Only http and https URLs are requested,
// redirects included (https alone when the settings ask for it); no other protocol is
// ever spoken. A request ends early when its stop token is tripped. Thread-safe: each
// call has its own handles.

#include "support/error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::http {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

struct ClientSettings {
    std::string user_agent;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // Connection, headers and body together.
    std::optional<std::chrono::milliseconds> timeout;
    // An absolute URL: http, https, socks4, socks4a, socks5 or socks5h (the socks ones
    // default to port 1080); a user name and password in it are sent to the proxy.
    std::optional<std::string> proxy;
    // A body longer than this fails the request (a server that never stops sending must
    // not take all memory).
    std::uint64_t max_body_bytes = std::uint64_t{4} << 30;
    // The URL and every redirect must be https (the updater's insecure-transport switch is
    // off): one plain http hop would let a man in the middle answer for the server.
    bool https_only = false;
    // Tripped when the application shuts down: the request ends at once, whatever it
    // waits for.
    std::stop_token stop;
};

// What a failed `get` says beside its text (`Error::kind`).
enum ErrorKind : int {
    // No response, or the body could not be read or kept (includes a refused redirect).
    kTransferFailed = 0,
    // Nothing was sent: a URL that is not http or https (or not https when only that is
    // allowed), a proxy or an option the client cannot take.
    kCannotBeSetUp = 1,
    // The stop token was tripped.
    kStopped = 2,
};

struct ResponseHead {
    long status = 0;
    std::vector<Header> headers; // of the final response, in order

    // The first value under `name` (compared without case).
    std::optional<std::string> header(std::string_view name) const;
};

struct Handlers {
    // Once the final response's head is in: true reads the body, false stops there. Also
    // called when the whole head came but its body then failed, before `get` answers the
    // failure.
    std::function<bool(const ResponseHead&)> on_head;
    // Each piece of the body, in order.
    std::function<void(std::string_view piece)> on_piece;
};

// Checks the settings before any request: a proxy that is not an absolute URL of a known
// scheme is an error (`kCannotBeSetUp`).
Result<void> check_settings(const ClientSettings& settings);

// Checks a URL before it is requested: http or https (https only when the settings say
// so), else an error (`kCannotBeSetUp`).
Result<void> check_url(std::string_view url, const ClientSettings& settings);

// Sends GET `url` with `headers` (in order; a name may repeat). Answers the final head;
// an error with the client's text when no response came or the body could not be read
// (its kind says which of the cases above it is). An exception thrown by a handler ends
// the transfer as a failure; it never unwinds through libcurl.
Result<ResponseHead> get(const std::string& url, const std::vector<Header>& headers,
                         const ClientSettings& settings, const Handlers& handlers);

// The standard reason phrase of `status`, or "<unknown status code>".
std::string reason_phrase(long status);

} // namespace orvane::http
