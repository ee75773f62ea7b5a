#pragma once

// Reading minisign public keys and signatures, and verifying a release archive against
// them: Ed25519 over the bytes ("Ed") or over their BLAKE2b-512 digest ("ED"), then the
// global signature over the signature and the trusted comment. The checks run in a
// fixed order and fail with the texts the updater hands to the page; the key ids are
// compared before any cryptography. Pure and thread-safe.

#include "support/error.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane::minisign {

inline constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr const char* kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* kWrongKey =
    "The signature was created with a different key than the one provided";
inline constexpr const char* kVerificationFailed = "The signature verification failed";

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false; // "ED": the signature covers the BLAKE2b-512 digest
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment; // without its "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file (two lines).
Result<PublicKey> read_public_key(std::string_view text);
// The text of a signature file (four lines).
Result<Signature> read_signature(std::string_view text);

// The Base64 forms the updater carries: decoded (the decoder's text on failure), then
// read as UTF-8 (the "could not be decoded" text naming `base64_text` on failure), then
// read as above.
Result<PublicKey> read_public_key_base64(std::string_view base64_text);
Result<Signature> read_signature_base64(std::string_view base64_text);

// Key ids, then the signature over `data` (or its digest), then the global signature.
Result<void> verify(std::span<const std::uint8_t> data, const Signature& signature, const PublicKey& key);

// The whole check of a downloaded archive: public key first, then the signature, then
// `verify`.
Result<void> verify_release(std::span<const std::uint8_t> data, std::string_view signature_base64,
                            std::string_view pubkey_base64);

// The unkeyed BLAKE2b digest with a 64-byte output, what "ED" signatures cover.
std::array<std::uint8_t, 64> blake2b_512(std::span<const std::uint8_t> data);

// "The signature <text> could not be decoded, …".
Error undecodable_signature(std::string_view text);

} // namespace orvane::minisign
