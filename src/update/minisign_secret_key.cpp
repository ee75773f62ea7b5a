/*
 * Converts a key pair to and from the text of a minisign secret-key file, with or without a
 * password. Both directions work on one fixed-size record: writing fills it, adds the checksum,
 * encrypts and encodes it, and reading undoes these steps in reverse. Encryption is an XOR with a
 * password-derived stream, so `apply_password` serves both ways, and the checksum is what reveals
 * a wrong password.
 */
#include "update/minisign_secret_key.h"

#include "support/base64.h"

#include <algorithm>
#include <array>
#include <sodium.h>
#include <vector>

namespace orvane::minisign {

namespace {

// Offsets in the decoded record.
constexpr size_t kKdfAlg = 2, kChkAlg = 4, kSalt = 6, kOps = 38, kMem = 46, kKeyNum = 54;
// These 104 bytes are the part a password encrypts. They start at offset 54, which makes the
// record 158 bytes long.
constexpr size_t kKeyNumSize = 8 + 64 + 32; // key id, secret key, checksum
constexpr size_t kRecordSize = kKeyNum + kKeyNumSize;
constexpr const char* kComment = "untrusted comment: minisign encrypted secret key\n";

// Writes the lowest byte first whatever the host's byte order: 0x0102 is stored as 02 01 and six
// zeros. The caller ensures that `at + 8` is within the record.
void put_le64(std::vector<std::uint8_t>& out, size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le64(const std::vector<std::uint8_t>& in, size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[at + i];
    return value;
}

// BLAKE2b-256 over the algorithm, the key id and the secret key.
std::array<std::uint8_t, 32> checksum(const std::vector<std::uint8_t>& record) {
    std::array<std::uint8_t, 32> out{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, out.size());
    // The fields for key derivation, salt and limits are left out, so the sum is the same with and
    // without a password. It must be taken while the key bytes are in plain form.
    crypto_generichash_update(&state, record.data(), 2);
    crypto_generichash_update(&state, record.data() + kKeyNum, 8 + 64);
    crypto_generichash_final(&state, out.data(), out.size());
    return out;
}

// XORs the key id, secret key and checksum with the password's scrypt stream.
Result<void> apply_password(std::vector<std::uint8_t>& record, const std::string& password) {
    std::array<std::uint8_t, kKeyNumSize> stream{};
    // Salt and limits come from the record, so a file can be read whatever limits it was written
    // with. When writing, they must therefore be stored before this call.
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           record.data() + kSalt, get_le64(record, kOps),
                                           static_cast<size_t>(get_le64(record, kMem))) != 0)
        return make_error("The key cannot be derived from the password (out of memory?)");
    for (size_t i = 0; i < kKeyNumSize; ++i)
        record[kKeyNum + i] ^= stream[i];
    // Unlike a plain memset, this clearing is not optimized away.
    sodium_memzero(stream.data(), stream.size());
    return {};
}

Result<std::vector<std::uint8_t>> decode_record(std::string_view text) {
    // The first line is a comment, skipped whatever it says; text without a line break is refused.
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return make_error(kInvalidEncoding);
    auto line = text.substr(end + 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    auto record = base64::decode(line);
    if (!record || record->size() != kRecordSize)
        return make_error(kInvalidEncoding);
    // The size check above makes these fixed offsets valid.
    if ((*record)[0] != 'E' || (*record)[1] != 'd' || (*record)[kChkAlg] != 'B' ||
        (*record)[kChkAlg + 1] != '2')
        return make_error(kUnsupportedAlgorithm);
    return std::move(*record);
}

// Two zero bytes mean no password. Any other pair counts as encrypted, including ones
// `read_secret_key` then refuses as unsupported.
bool encrypted(const std::vector<std::uint8_t>& record) {
    return record[kKdfAlg] != 0 || record[kKdfAlg + 1] != 0;
}

} // namespace

Result<std::string> secret_key_text(const KeyPair& keys, const std::optional<std::string>& password,
                                    ScryptLimits limits) {
    // A return of 1 means the library was already initialized, so only negative values are
    // failures.
    if (::sodium_init() < 0)
        return make_error("the cryptography library cannot start");
    std::vector<std::uint8_t> record(kRecordSize, 0);
    record[0] = 'E';
    record[1] = 'd';
    record[kChkAlg] = 'B';
    record[kChkAlg + 1] = '2';
    std::copy(keys.key_id.begin(), keys.key_id.end(), record.begin() + kKeyNum);
    std::copy(keys.secret_key.begin(), keys.secret_key.end(), record.begin() + kKeyNum + 8);
    // Computed before `apply_password`, which encrypts the sum together with the key.
    auto sum = checksum(record);
    std::copy(sum.begin(), sum.end(), record.begin() + kKeyNum + 8 + 64);
    if (password) {
        record[kKdfAlg] = 'S';
        record[kKdfAlg + 1] = 'c';
        // A fresh salt makes each text differ, even for the same key and password.
        randombytes_buf(record.data() + kSalt, 32);
        put_le64(record, kOps, limits.opslimit);
        put_le64(record, kMem, limits.memlimit);
        TRY_VOID(apply_password(record, *password));
    }
    auto text = kComment + base64::encode(record) + "\n";
    sodium_memzero(record.data(), record.size());
    return text;
}

Result<bool> secret_key_is_encrypted(std::string_view text) {
    return encrypted(TRY(decode_record(text)));
}

Result<KeyPair> read_secret_key(std::string_view text, const std::optional<std::string>& password) {
    if (::sodium_init() < 0)
        return make_error("the cryptography library cannot start");
    auto record = TRY(decode_record(text));
    if (encrypted(record)) {
        if (record[kKdfAlg] != 'S' || record[kKdfAlg + 1] != 'c')
            return make_error(kUnsupportedAlgorithm);
        if (!password)
            return make_error(kPasswordNeeded);
        TRY_VOID(apply_password(record, *password));
    }
    auto sum = checksum(record);
    const std::uint8_t* stored = record.data() + kKeyNum + 8 + 64;
    // minisign leaves the checksum of a key stored unencrypted as zeros.
    bool unchecked =
        !encrypted(record) && std::all_of(stored, stored + 32, [](std::uint8_t b) { return b == 0; });
    // Decrypting leaves the algorithm bytes alone, so `encrypted` still tells the cases apart: a
    // mismatch is reported as a wrong password for an encrypted key and as invalid data for a
    // plain one.
    if (!unchecked && sodium_memcmp(sum.data(), stored, sum.size()) != 0)
        return make_error(encrypted(record) ? kWrongPassword : kInvalidEncoding);
    KeyPair keys;
    std::copy_n(record.begin() + kKeyNum, 8, keys.key_id.begin());
    std::copy_n(record.begin() + kKeyNum + 8, 64, keys.secret_key.begin());
    // libsodium's secret key ends with the public key.
    std::copy_n(keys.secret_key.begin() + 32, 32, keys.public_key.begin());
    sodium_memzero(record.data(), record.size());
    return keys;
}

} // namespace orvane::minisign
