/*
 * Covers the invoke key and the way values are put into JavaScript text. The key is made of Z85
 * symbols, to_js_literal wraps a JSON value in a JSON.parse call, and render_template puts such
 * literals or raw code in place of named markers. The last test checks all of this together in the
 * rendered IPC script.
 */
#include "app/app.h"
#include "ipc/ipc_script.h"
#include "support/js_literal.h"
#include "support/z85.h"

#include <gtest/gtest.h>

using namespace orvane;

// Each group of four bytes is read as one big-endian number and written as five base-85 digits, so
// 8 bytes give 10 symbols. The first group is 0x864FD26F = 2253378159, and dividing by 85^4 =
// 52200625 gives 43, the index of "H".
TEST(Z85, encodes_the_standard_test_vector_big_endian_most_significant_digit_first) {
    const uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85::encode(bytes).value(), "HelloWorld");
    EXPECT_EQ(z85::decode("HelloWorld").value(), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
}

TEST(Z85, rejects_lengths_symbols_and_groups_out_of_range) {
    const uint8_t three[] = {1, 2, 3};
    // Encoding needs a multiple of four bytes and decoding a multiple of five symbols. The quote
    // below has the right length but is not in the alphabet.
    EXPECT_FALSE(z85::encode(three));
    EXPECT_FALSE(z85::decode("abcd"));
    EXPECT_FALSE(z85::decode("abc\"d"));
    EXPECT_FALSE(z85::decode("%nSc1")); // 0xFFFFFFFF + 1
    EXPECT_EQ(z85::decode("%nSc0").value(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(InvokeKey, is_twenty_symbols_from_the_z85_alphabet_and_differs_between_starts) {
    auto a = make_invoke_key().value();
    auto b = make_invoke_key().value();
    // Twenty symbols are what Z85 gives for 16 bytes.
    EXPECT_EQ(a.size(), 20u);
    EXPECT_NE(a, b);
    for (char c : a + b)
        EXPECT_NE(z85::kAlphabet.find(c), std::string_view::npos) << c;
    // The alphabet has neither of the characters the literal renderer escapes.
    EXPECT_EQ(z85::kAlphabet.find('\''), std::string_view::npos);
    EXPECT_EQ(z85::kAlphabet.find('\\'), std::string_view::npos);
}

TEST(ToJsLiteral, escapes_backslashes_and_apostrophes_inside_json_parse) {
    struct Case {
        nlohmann::json value;
        std::string literal;
    };
    // Two layers of escaping are at work: the JSON text is made first, then its backslashes and
    // apostrophes are escaped for the single-quoted literal. A single backslash in the value
    // becomes two in the JSON and four in the script.
    const Case cases[] = {
        {"macos", R"(JSON.parse('"macos"'))"},
        {"it's", R"(JSON.parse('"it\'s"'))"},
        {"a\\b", R"(JSON.parse('"a\\\\b"'))"},
        {"say \"hi\"", R"(JSON.parse('"say \\"hi\\""'))"},
        {nlohmann::json{{"k", "'"}}, R"(JSON.parse('{"k":"\'"}'))"},
        {nullptr, "JSON.parse('null')"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_js_literal(c.value).value(), c.literal) << c.value.dump();
}

TEST(RenderTemplate, replaces_every_occurrence_of_each_placeholder) {
    // Nothing is supplied for "c", so its marker stays in the text as it was.
    auto out = render_template("__TEMPLATE_a__ + __TEMPLATE_a__ + __RAW_b__ + __TEMPLATE_c__",
                               {template_json("a", 1), template_raw("b", "f()")});
    EXPECT_EQ(out.value(), "JSON.parse('1') + JSON.parse('1') + f() + __TEMPLATE_c__");
}

TEST(IpcScript, carries_the_key_os_name_and_fetch_command_and_no_placeholder) {
    auto script = ipc::render_ipc_script("0123456789abcdefghij").value();
    EXPECT_NE(script.find(R"(JSON.parse('"0123456789abcdefghij"'))"), std::string::npos);
    EXPECT_NE(script.find(R"(JSON.parse('"macos"'))"), std::string::npos);
    EXPECT_NE(script.find(R"(JSON.parse('"plugin:__VOSSA_CHANNEL__|fetch"'))"), std::string::npos);
    EXPECT_NE(script.find("application/octet-stream"), std::string::npos); // the encoder went in raw
    // A marker left without a value would stay in the script, as the template test shows, so both
    // prefixes are searched for.
    EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
    EXPECT_EQ(script.find("__RAW_"), std::string::npos);
}
