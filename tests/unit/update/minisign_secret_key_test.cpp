// Secret-key files in minisign's format: written and read back, encrypted or not, the
// password's failures, and the minisign program signing with the files we write and us
// signing with the files it writes.

#include "../../common/install_sandbox.h"
#include "../../common/minisign_program.h"

#include "update/minisign.h"
#include "update/minisign_secret_key.h"
#include "update/minisign_sign.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane::testing {
namespace {

using namespace orvane::minisign;

// Small scrypt limits keep the tests quick; the file records them, so readers use them.
constexpr ScryptLimits kQuick{524288, 16777216};

// One key pair is written twice, once without a password and once under one, and both texts must
// give back the same key id, secret key and public key. The refusals are then checked by their
// exact texts.
TEST(SecretKeyFile, reads_back_the_keys_it_wrote_and_refuses_a_wrong_or_missing_password) {
    auto keys = generate_key_pair().value();
    auto plain = secret_key_text(keys, std::nullopt).value();
    auto locked = secret_key_text(keys, std::string("correct horse"), kQuick).value();
    EXPECT_TRUE(plain.starts_with("untrusted comment: minisign encrypted secret key\n"));
    // The first line reads "encrypted" even for the file without a password, so the answer has to
    // come from the key data below it. Each fallback is the opposite of the expected value, so a
    // read error fails the check too.
    EXPECT_EQ(secret_key_is_encrypted(plain).value_or(true), false);
    EXPECT_EQ(secret_key_is_encrypted(locked).value_or(false), true);

    for (const auto& [text, password] : {std::pair{plain, std::optional<std::string>()},
                                         std::pair{locked, std::optional<std::string>("correct horse")}}) {
        auto read = read_secret_key(text, password);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->key_id, keys.key_id);
        EXPECT_EQ(read->secret_key, keys.secret_key);
        EXPECT_EQ(read->public_key, keys.public_key);
    }
    struct Case {
        std::string text;
        std::optional<std::string> password;
        std::string error;
    };
    // A missing password and a wrong one have separate texts, so a caller can tell whether to ask
    // or to ask again. The public key file is well-formed Base64, yet it is refused as a secret
    // key with the same text as broken Base64.
    const Case cases[] = {
        {locked, "wrong horse", kWrongPassword},
        {locked, std::nullopt, kPasswordNeeded},
        {"untrusted comment: x\nnot base64!\n", std::nullopt, kInvalidEncoding},
        {"no second line", std::nullopt, kInvalidEncoding},
        {public_key_text(keys), std::nullopt, kInvalidEncoding},
    };
    for (const auto& c : cases) {
        auto read = read_secret_key(c.text, c.password);
        ASSERT_FALSE(read) << c.error;
        EXPECT_EQ(read.error().message, c.error);
    }
}

TEST(KeyIdText, reads_the_eight_bytes_as_one_number_as_minisign_prints_it) {
    // The lowest byte comes first: B4 E2 02 CC 67 33 B5 04 is the number 04B53367CC02E2B4, printed
    // without its leading zero as 15 digits. An id of all zeros still prints one "0".
    const std::pair<KeyId, std::string> cases[] = {
        {{0xB4, 0xE2, 0x02, 0xCC, 0x67, 0x33, 0xB5, 0x04}, "4B53367CC02E2B4"},
        {{0xB4, 0xE2, 0x02, 0xCC, 0x67, 0x33, 0xB5, 0xA4}, "A4B53367CC02E2B4"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(key_id_text(id), text);
}

struct WithMinisign : ::testing::Test {
    InstallSandbox box;
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests below can call the
        // program without checking for it.
        if (!have_minisign_program())
            GTEST_SKIP() << kNoMinisignProgram;
        write_text(box.root / "archive", std::string(50000, 'a'));
    }
    // Runs in the sandbox root, so commands use bare file names, and is true only for exit status
    // 0. Stdin is left alone: a redirection added at the end would bind to the last command of a
    // pipe and cut off the password that echo sends.
    bool run(const std::string& command) {
        return std::system(("cd '" + box.root.string() + "' && " + command + " >/dev/null 2>&1").c_str()) ==
               0;
    }
};

TEST_F(WithMinisign, signs_with_the_key_files_we_write_encrypted_or_not) {
    auto keys = generate_key_pair().value();
    write_text(box.root / "key.pub", public_key_text(keys));
    write_text(box.root / "plain.key", secret_key_text(keys, std::nullopt).value());
    write_text(box.root / "locked.key", secret_key_text(keys, std::string("pw"), kQuick).value());
    ASSERT_TRUE(run("minisign -S -s plain.key -m archive -x plain.minisig"));
    ASSERT_TRUE(run("echo pw | minisign -S -s locked.key -m archive -x locked.minisig"));
    // Shows that the password matters: the same file that signs with "pw" must not sign with
    // another.
    EXPECT_FALSE(run("echo nope | minisign -S -s locked.key -m archive -x wrong.minisig"));
    // Both signatures are checked with one public key, which shows that the plain and the locked
    // file carry the same key pair.
    EXPECT_TRUE(run("minisign -V -p key.pub -m archive -x plain.minisig"));
    EXPECT_TRUE(run("minisign -V -p key.pub -m archive -x locked.minisig"));
}

TEST_F(WithMinisign, reads_the_key_files_minisign_writes_and_its_verification_accepts_our_signature) {
    // With -W the secret key is written without a password, hence the std::nullopt in the next
    // line.
    ASSERT_TRUE(run("minisign -G -W -p made.pub -s made.key"));
    auto keys = read_secret_key(read_text(box.root / "made.key"), std::nullopt);
    ASSERT_TRUE(keys) << keys.error().message;
    // The public key file is rebuilt from the secret key file alone and must match minisign's own
    // byte for byte, comment line included.
    EXPECT_EQ(public_key_text(*keys), read_text(box.root / "made.pub"));
    std::string bytes = read_text(box.root / "archive");
    // The signature goes to the archive's name plus ".minisig", where minisign looks when no -x is
    // given.
    write_text(
        box.root / "archive.minisig",
        sign({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, *keys, "timestamp:1"));
    EXPECT_TRUE(run("minisign -V -p made.pub -m archive"));
}

} // namespace
} // namespace orvane::testing
