#pragma once

// The updater's HTTP client: one GET at a time over libcurl (loaded on first use), with the settings every
// updater request shares (user agent, the two certificate switches, a total time limit,
// a proxy of any scheme the updater names) and the body handed over piece by piece as it
// arrives. No compressed transfer is asked for. Redirects are followed (http and https
// only; no other protocol is ever spoken). Thread-safe: each call has its own handle.

#include "support/error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
};

struct ResponseHead {
    long status = 0;
    std::vector<Header> headers; // of the final response, in order

    // The first value under `name` (compared without case).
    std::optional<std::string> header(std::string_view name) const;
};

struct Handlers {
    // Once the final response's head is in: true reads the body, false stops there.
    std::function<bool(const ResponseHead&)> on_head;
    // Each piece of the body, in order.
    std::function<void(std::string_view piece)> on_piece;
};

// Checks the settings before any request: a proxy that is not an absolute URL of a known
// scheme is an error ("cannot be set up").
Result<void> check_settings(const ClientSettings& settings);

// Sends GET `url` with `headers` (in order; a name may repeat). Answers the final head;
// an error with the client's text when no response came or the body could not be read.
Result<ResponseHead> get(const std::string& url, const std::vector<Header>& headers,
                         const ClientSettings& settings, const Handlers& handlers);

// The standard reason phrase of `status`, or "<unknown status code>".
std::string reason_phrase(long status);

} // namespace orvane::http
