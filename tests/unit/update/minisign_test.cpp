// Release verification against keys and signatures made by the minisign program itself,
// in both signature forms, and the failure texts in the order the checks run.

#include "../../common/minisign_program.h"

#include "support/base64.h"
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::minisign {
namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, with no newline translation. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A key pair and signatures made by the minisign CLI in a scratch folder.
struct MinisignFiles : ::testing::Test {
    // Stays empty when SetUp skips before making the folder, and TearDown relies on that to know
    // there is nothing to remove.
    fs::path dir;
    std::vector<std::uint8_t> archive;

    void SetUp() override {
        if (!testing::have_minisign_program())
            GTEST_SKIP() << testing::kNoMinisignProgram;
        char tmpl[] = "/tmp/orvane-minisign-XXXXXX";
        // mkdtemp fills in the X characters in place and returns that same buffer, so the template
        // has to be a writable array and not a string literal.
        dir = ::mkdtemp(tmpl);
        std::string bytes;
        // 7919 is odd, so the low byte runs through all 256 values before it repeats: 0, 239, 222
        // and so on. The archive therefore holds zero bytes and newlines, which a text-minded
        // reader would mangle.
        for (int i = 0; i < 100000; ++i)
            bytes += static_cast<char>((i * 7919) & 0xFF);
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before minisign signs it.
        std::ofstream(dir / "archive.tar.gz", std::ios::binary) << bytes;
        archive.assign(bytes.begin(), bytes.end());
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on half-made
        // files.
        ASSERT_TRUE(run("minisign -G -W -p key.pub -s key.sec"));
        ASSERT_TRUE(run("minisign -G -W -p other.pub -s other.sec"));
        // -l asks for the legacy form, which signs the file's own bytes; the next command's form
        // signs a hash of them. The trusted comment is fixed with -t because a test compares it
        // word for word.
        ASSERT_TRUE(run("minisign -S -l -s key.sec -m archive.tar.gz -x legacy.sig -t 'timestamp:1 "
                        "file:archive.tar.gz'"));
        ASSERT_TRUE(run("minisign -S -s key.sec -m archive.tar.gz -x prehashed.sig -t 'timestamp:1 "
                        "file:archive.tar.gz'"));
        ASSERT_TRUE(run("minisign -S -s other.sec -m archive.tar.gz -x other.sig"));
    }
    void TearDown() override {
        // The error code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }

    // Stdin is /dev/null, so a prompt from the program reads end of file instead of hanging the
    // test.
    bool run(const std::string& command) {
        return std::system(
                   ("cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
    }
    // verify_release takes the signature and the public key as Base64 of the whole file text. The
    // key and signature lines inside are Base64 already, so they are encoded twice.
    std::string b64(const std::string& file) { return base64::encode(read_file(dir / file)); }
    std::string pubkey() { return b64("key.pub"); }
};

TEST_F(MinisignFiles, both_signature_forms_of_the_real_program_verify) {
    for (const char* file : {"legacy.sig", "prehashed.sig"}) {
        auto verified = verify_release(archive, b64(file), pubkey());
        EXPECT_TRUE(verified) << file << ": " << verified.error().message;
    }
    auto legacy = read_signature_base64(b64("legacy.sig"));
    auto prehashed = read_signature_base64(b64("prehashed.sig"));
    // Both results are dereferenced below, so the test has to stop here if either is an error.
    ASSERT_TRUE(legacy && prehashed);
    EXPECT_FALSE(legacy->prehashed);
    EXPECT_TRUE(prehashed->prehashed);
    EXPECT_EQ(legacy->trusted_comment, "timestamp:1 file:archive.tar.gz");
}

// The signature file with line `line` (0-based) replaced by `edit` of it.
std::string edited(const std::string& text, size_t line,
                   const std::function<std::string(std::string)>& edit) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // at() throws for a line the text does not have, so a wrong index cannot pass as an edit that
    // changed nothing.
    lines.at(line) = edit(lines.at(line));
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// Each row spoils one thing and leaves the rest valid, so the text that comes back belongs to that
// fault.
TEST_F(MinisignFiles, each_fault_fails_with_its_text) {
    const std::string signature = read_file(dir / "prehashed.sig");
    auto tampered_archive = archive;
    // One flipped bit in the middle of the data is enough to fail the check, and the size stays
    // the same.
    tampered_archive[5000] ^= 1;
    const std::string other_comment =
        edited(signature, 2, [](std::string line) { return line + " (edited)"; });
    // The first two decoded bytes name the algorithm. The prehashed form has "ED" and the legacy
    // one "Ed", so changing the second byte to 'E' gives "EE", which is neither.
    const std::string ee_algorithm = edited(signature, 1, [](std::string line) {
        auto bytes = base64::decode(line).value();
        bytes[1] = 'E';
        return base64::encode(bytes);
    });
    // Another key's id, and a signature that could never verify: the id check must come
    // first, before any Ed25519 work.
    const std::string other_key_garbage = edited(read_file(dir / "other.sig"), 1, [](std::string line) {
        auto bytes = base64::decode(line).value();
        // Bytes 0 and 1 (the algorithm) and 2 to 9 (the key id) stay; the signature from byte 10
        // on becomes zeros. Were the signature checked first, the result would be
        // kVerificationFailed instead of kWrongKey.
        std::fill(bytes.begin() + 10, bytes.end(), 0);
        return base64::encode(bytes);
    });
    // 0xFF and 0xFE never occur in UTF-8. The outer Base64 is valid, so decoding succeeds and the
    // fault shows only when the bytes are taken as text.
    const std::string not_utf8 = base64::encode(std::string("untrusted comment: \xff\xfe\n"));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::string signature_b64;
        std::string expected; // a prefix
    };
    // '!' is character 33 and replaces the first symbol, so the length stays right and only the
    // symbol is at fault. In the last row substr(1) turns "trusted comment: " into "rusted
    // comment: ".
    const Case cases[] = {
        {"archive byte changed", tampered_archive, base64::encode(signature), kVerificationFailed},
        {"trusted comment changed", archive, base64::encode(other_comment), kVerificationFailed},
        {"another key", archive, b64("other.sig"), kWrongKey},
        {"another key, garbage signature", archive, base64::encode(other_key_garbage), kWrongKey},
        {"EE algorithm", archive, base64::encode(ee_algorithm), kUnsupportedAlgorithm},
        {"symbol outside Base64", archive, "!" + base64::encode(signature).substr(1),
         "Invalid symbol 33, offset 0."},
        {"not UTF-8", archive, not_utf8,
         "The signature " + not_utf8 + " could not be decoded, please check if it is a valid base64 string."},
        {"two lines only", archive, base64::encode(std::string("untrusted comment: x\nAAAA\n")),
         kInvalidEncoding},
        {"no trusted comment prefix", archive,
         base64::encode(edited(signature, 2, [](std::string line) { return line.substr(1); })),
         kInvalidEncoding},
    };
    for (const auto& c : cases) {
        auto result = verify_release(c.data, c.signature_b64, pubkey());
        ASSERT_FALSE(result) << c.what;
        EXPECT_TRUE(result.error().message.starts_with(c.expected))
            << c.what << ": " << result.error().message;
    }
}

// The signature passed in is broken in every row, so getting the public key's error back proves
// that the key is read first.
TEST(Minisign, public_key_faults_come_before_the_signature_is_read) {
    // A key line decodes to 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key, so
    // 40 filler bytes follow "Ed". With 30 the line is too short, and "Xd" has the right length
    // but an unknown algorithm.
    const std::string key_line = base64::encode(std::string("Ed") + std::string(40, 'k'));
    struct Case {
        std::string pubkey_text;
        std::string expected;
    };
    const Case cases[] = {
        {"untrusted comment: only one line\n", kInvalidEncoding},
        {"untrusted comment: x\n" + base64::encode(std::string("Ed") + std::string(30, 'k')) + "\n",
         kInvalidEncoding},
        {"untrusted comment: x\n" + base64::encode(std::string("Xd") + std::string(40, 'k')) + "\n",
         kUnsupportedAlgorithm},
    };
    for (const auto& c : cases) {
        auto result = verify_release({}, "!not even Base64", base64::encode(c.pubkey_text));
        ASSERT_FALSE(result) << c.pubkey_text;
        EXPECT_EQ(result.error().message, c.expected) << c.pubkey_text;
    }
    // The well-formed line is accepted, so the rows above fail for their one fault and not for the
    // filler bytes.
    EXPECT_TRUE(read_public_key("untrusted comment: x\n" + key_line + "\n"));
}

} // namespace
} // namespace orvane::minisign
