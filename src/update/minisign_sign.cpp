/*
 * Builds minisign key and signature texts on top of libsodium's Ed25519 signing. Each Base64
 * record starts with two algorithm letters and the key id, followed by the public key or the
 * signature, so a signature can be matched to its key by id.
 */
#include "update/minisign_sign.h"

#include "support/base64.h"
#include "support/entropy.h"

#include <algorithm>
#include <sodium.h>
#include <vector>

namespace orvane::minisign {

namespace {

std::array<std::uint8_t, 64> ed25519(std::span<const std::uint8_t> message, const KeyPair& keys) {
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), keys.secret_key.data());
    return signature;
}

} // namespace

Result<KeyPair> generate_key_pair() {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure and repeated calls do no harm.
    if (::sodium_init() < 0)
        return make_error("the cryptography library cannot start");
    KeyPair keys;
    crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
    TRY_VOID(fill_random(keys.key_id));
    return keys;
}

std::string key_id_text(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // From the last byte to the first: an id of 01 followed by seven 00 bytes gives
    // "0000000000000001", shown as "1". For an id of zeros the search finds nothing, and the
    // std::min below keeps one "0".
    for (size_t i = id.size(); i-- > 0;) {
        text += kHex[id[i] >> 4];
        text += kHex[id[i] & 0xF];
    }
    // minisign prints the id as a 64-bit number, so without leading zeros.
    return text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
}

std::string public_key_text(const KeyPair& keys) {
    std::vector<std::uint8_t> record{'E', 'd'};
    record.insert(record.end(), keys.key_id.begin(), keys.key_id.end());
    record.insert(record.end(), keys.public_key.begin(), keys.public_key.end());
    return "untrusted comment: minisign public key " + key_id_text(keys.key_id) + "\n" +
           base64::encode(record) + "\n";
}

std::string sign(std::span<const std::uint8_t> data, const KeyPair& keys, const std::string& trusted_comment,
                 bool legacy, const std::string& untrusted_comment) {
    // Declared outside the branch because `message` views it until the signing below.
    std::array<std::uint8_t, 64> digest{};
    std::span<const std::uint8_t> message = data;
    if (!legacy) {
        digest = blake2b_512(data);
        message = digest;
    }
    auto signature = ed25519(message, keys);
    std::vector<std::uint8_t> record{'E', static_cast<std::uint8_t>(legacy ? 'd' : 'D')};
    record.insert(record.end(), keys.key_id.begin(), keys.key_id.end());
    record.insert(record.end(), signature.begin(), signature.end());
    // The 64 raw signature bytes and the bare comment, without its label or newline.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    auto global = ed25519(global_message, keys);
    return "untrusted comment: " + untrusted_comment + "\n" + base64::encode(record) +
           "\ntrusted comment: " + trusted_comment + "\n" + base64::encode(global) + "\n";
}

} // namespace orvane::minisign
