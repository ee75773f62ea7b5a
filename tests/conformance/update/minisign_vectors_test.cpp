// minisign's own files and its verdicts (recorded from the minisign program): every
// case our verifier can meet gives the same verdict. Cases that ask minisign to require
// prehashed signatures are passed over: the updater accepts both forms by design.

#include "../support/vector_file.h"

#include "support/base64.h"
#include "update/minisign.h"

namespace orvane::minisign {
namespace {

class MinisignVectors : public test::VectorFileTest {
  protected:
    MinisignVectors() : VectorFileTest(ORVANE_CONFORMANCE_DIR "/vectors/minisign.json") {}
};

TEST_F(MinisignVectors, every_verdict_matches_the_minisign_program) {
    auto decode = [](const nlohmann::json& b64) {
        auto bytes = base64::decode(b64.get<std::string>()).value();
        return bytes;
    };
    const auto original = decode(m_data["file_base64"]);
    const auto tampered = decode(m_data["tampered_file_base64"]);
    size_t checked = 0;
    for (const auto& c : m_data["cases"]) {
        if (c.value("require_prehashed", false))
            continue;
        const auto& key_text =
            c["public_key"] == "main" ? m_data["public_key_file"] : m_data["other_public_key_file"];
        const auto& data = c["file"] == "original" ? original : tampered;
        auto result = verify_release(data, base64::encode(c["signature_text"].get<std::string>()),
                                     base64::encode(key_text.get<std::string>()));
        EXPECT_EQ(result.has_value(), c["expected_valid"].get<bool>())
            << c["name"] << ": " << (result ? "valid" : result.error().message);
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

TEST_F(MinisignVectors, the_digest_of_the_file_is_blake2b_512) {
    auto data = base64::decode(m_data["file_base64"].get<std::string>()).value();
    auto digest = blake2b_512(data);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (auto byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xF];
    }
    EXPECT_EQ(hex, m_data["file_blake2b512_hex"].get<std::string>());
}

} // namespace
} // namespace orvane::minisign
