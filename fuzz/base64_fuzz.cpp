// Base64 as the updater reads it (signatures, the public key): strict, so every text it
// accepts is the one encoding of its bytes. Decoding answers with bytes or an error
// text; decoded bytes encode back to the input, and any bytes survive a round trip.

#include "fuzz_input.h"
#include "support/base64.h"

namespace {

using namespace orvane;
constexpr const char* kTarget = "base64_fuzz";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto decoded = base64::decode(text);
    if (decoded) {
        if (base64::encode(*decoded) != text)
            fuzz::fail(kTarget, "accepted text that is not the encoding of its bytes", text);
    } else if (decoded.error().message.empty()) {
        fuzz::fail(kTarget, "an error without a text", text);
    }

    const std::string encoded = base64::encode(text);
    const auto back = base64::decode(encoded);
    if (!back || std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) != text)
        fuzz::fail(kTarget, "bytes do not survive a round trip", encoded);
    return 0;
}
