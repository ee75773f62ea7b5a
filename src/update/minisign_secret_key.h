#pragma once

// minisign's secret-key file: "untrusted comment: minisign encrypted secret key" and one
// Base64 line holding the algorithms, the scrypt salt and limits, and the key id, secret
// key and checksum, the last three XORed with a scrypt stream of the password unless the
// key is stored unencrypted. Written and read as the minisign program does. Thread-safe.

#include "support/error.h"
#include "update/minisign_sign.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::minisign {

struct ScryptLimits {
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
};
// What minisign uses for new keys (1 GiB of memory: a second or more to derive).
inline constexpr ScryptLimits kKeyFileLimits{33554432, 1073741824};

inline constexpr const char* kWrongPassword = "Wrong password for that key";
inline constexpr const char* kPasswordNeeded = "This key is encrypted: a password is needed";

// The file's text; encrypted under `password` with `limits` unless it is none.
Result<std::string> secret_key_text(const KeyPair& keys, const std::optional<std::string>& password,
                                    ScryptLimits limits = kKeyFileLimits);

// Whether the file's key is encrypted (so a password must be asked for).
Result<bool> secret_key_is_encrypted(std::string_view text);

// The key pair in the file; the password is used only for an encrypted key. A wrong one
// fails with `kWrongPassword` (the checksum does not match).
Result<KeyPair> read_secret_key(std::string_view text, const std::optional<std::string>& password);

} // namespace orvane::minisign
