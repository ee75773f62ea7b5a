// Minisign keys and signatures as the updater receives them: the signature with every
// release, from the network. Input: a text read as a signature and as a public key
// (plain and in Base64), then, after an empty line, data. Reading answers with a value or
// an error; a fuzzed signature never verifies under a key that did not make it; and a
// signature this process makes over the data verifies, as text and as Base64, and stops
// verifying when the data changes.

#include "fuzz_input.h"
#include "support/base64.h"
#include "update/minisign.h"
#include "update/minisign_sign.h"
#include "url/percent_encode.h"

#include <string>
#include <vector>

namespace {

using namespace orvane;
constexpr const char* kTarget = "minisign_fuzz";

const minisign::KeyPair& keys() {
    static const minisign::KeyPair pair = [] {
        auto made = minisign::generate_key_pair();
        if (!made)
            fuzz::fail(kTarget, "no key pair", made.error().message);
        return *made;
    }();
    return pair;
}

template <typename T>
void expect_text_on_error(const Result<T>& result, std::string_view input) {
    if (!result && result.error().message.empty())
        fuzz::fail(kTarget, "an error without a text", input);
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const size_t split = input.find("\n\n");
    const std::string_view text = input.substr(0, split);
    const std::string_view signed_data = split == std::string_view::npos ? "" : input.substr(split + 2);
    const std::string key_base64 = base64::encode(minisign::public_key_text(keys()));

    expect_text_on_error(minisign::read_public_key(text), text);
    expect_text_on_error(minisign::read_public_key_base64(text), text);
    expect_text_on_error(minisign::read_signature_base64(text), text);
    const auto signature = minisign::read_signature(text);
    expect_text_on_error(signature, text);
    if (signature) {
        const minisign::PublicKey key{keys().key_id, keys().public_key};
        if (minisign::verify(bytes_of(signed_data), *signature, key))
            fuzz::fail(kTarget, "a signature this process did not make verifies", text);
    }
    expect_text_on_error(minisign::verify_release(bytes_of(signed_data), base64::encode(text), key_base64),
                         text);

    // The trusted comment: one line of the input, as UTF-8 (the updater reads it as text).
    const std::string comment = url::to_valid_utf8(text.substr(0, text.find_first_of("\r\n")));
    const std::string made = minisign::sign(bytes_of(signed_data), keys(), comment, size & 1);
    if (const auto checked =
            minisign::verify_release(bytes_of(signed_data), base64::encode(made), key_base64);
        !checked)
        fuzz::fail(kTarget, "a signature made here does not verify", checked.error().message);
    const std::string changed = std::string(signed_data) + '\0';
    if (minisign::verify_release(bytes_of(changed), base64::encode(made), key_base64))
        fuzz::fail(kTarget, "a signature verifies other data", made);
    return 0;
}
