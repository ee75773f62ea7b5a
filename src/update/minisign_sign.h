#pragma once

// Making minisign keys and signatures: what the release tool writes, in the formats the
// minisign program reads (and `minisign -V` verifies). Thread-safe.

#include "update/minisign.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace orvane::minisign {

struct KeyPair {
    KeyId key_id{};
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 64> secret_key{}; // Ed25519 seed and public key, as libsodium keeps it
};

// A fresh key pair with a random key id.
Result<KeyPair> generate_key_pair();

// The public-key file: "untrusted comment: minisign public key <ID>" and the key line.
std::string public_key_text(const KeyPair& keys);

// A signature file over `data`: prehashed ("ED", over the BLAKE2b-512 digest) unless
// `legacy` ("Ed", over the bytes), with the global signature over the signature and
// `trusted_comment`.
std::string sign(std::span<const std::uint8_t> data, const KeyPair& keys, const std::string& trusted_comment,
                 bool legacy = false,
                 const std::string& untrusted_comment = "signature from minisign secret key");

// The key id as minisign shows it: the eight bytes read as a little-endian number, in
// upper-case hex without leading zeros.
std::string key_id_text(const KeyId& id);

} // namespace orvane::minisign
