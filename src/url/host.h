#pragma once

// Host parsing and serialization of the WHATWG URL Standard: domains (through UTS #46),
// IPv4 in all its legacy forms, IPv6, and opaque hosts of non-special URLs.
// Thread-safe.

#include "support/error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::url {

// Host parse errors, exactly as the page sees them.
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidDomain = "invalid international domain name";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";

// Parses `input` (UTF-8) as a host and appends its serialization to `out` ("[…]" for
// IPv6, dotted decimal for IPv4). `is_opaque` is true for URLs whose scheme is not
// special. On failure `out` is left unspecified.
Result<void> parse_host(std::string_view input, bool is_opaque, std::string& out);

// UTS #46 ToASCII with the options the URL Standard names (not strict).
Result<std::string> domain_to_ascii(std::string_view domain);

std::optional<uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input);
void serialize_ipv4(uint32_t address, std::string& out);
void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out);

} // namespace orvane::url
