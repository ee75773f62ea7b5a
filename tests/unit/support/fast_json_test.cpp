#include "support/fast_json.h"
#include "support/raw_template.h"

#include <gtest/gtest.h>

using nlohmann::json;
using orvane::parse_json_quick;

// Whatever the quick reader accepts must read exactly as the general parser reads it,
// including the number types; what it declines is left to the general parser.
TEST(QuickJson, agrees_with_the_general_parser_or_declines) {
    const char* accepted[] = {
        R"({"cmd":"plugin:a|b","callback":1,"error":2,"payload":{"n":-3,"list":[0,1,255]},"options":null})",
        R"([ 1 , -1 , 0 , -0 , 18446744073709551615, -9223372036854775808 ])",
        R"({"a":1,"a":2})",
        "  [true,false,null,[],{}]\n",
        R"("plain text")",
    };
    for (const char* text : accepted) {
        auto quick = parse_json_quick(text);
        ASSERT_TRUE(quick) << text;
        auto general = json::parse(text);
        EXPECT_EQ(*quick, general) << text;
        EXPECT_EQ(quick->dump(), general.dump()) << text;
    }
    EXPECT_TRUE(parse_json_quick("[-1]")->at(0).is_number_integer());
    EXPECT_TRUE(parse_json_quick("[1]")->at(0).is_number_unsigned());

    const char* declined[] = {
        R"(["esc\"ape"])",
        "[\"caf\xc3\xa9\"]",
        "[1.5]",
        "[1e3]",
        "[18446744073709551616]",
        "[-9223372036854775809]",
        "[01]",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "[",
        "",
        "nul",
        "[1]x",
        "[-]",
        "{\"a\":1,}",
    };
    for (const char* text : declined)
        EXPECT_FALSE(parse_json_quick(text)) << text;

    std::string deep(100, '[');
    deep += std::string(100, ']');
    EXPECT_FALSE(parse_json_quick(deep));
}

TEST(BytesAsJsonArray, writes_every_byte_value_as_its_decimal_number) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    json expected = json::array();
    for (int i = 0; i < 256; ++i)
        expected.push_back(i);
    EXPECT_EQ(orvane::bytes_as_json_array(all), expected.dump());
    EXPECT_EQ(orvane::json_array_size(all), expected.dump().size());
    EXPECT_EQ(orvane::bytes_as_json_array(""), "[]");
    EXPECT_EQ(orvane::bytes_as_json_array(std::string(1, '\x07')), "[7]");
    std::string out = "x";
    orvane::append_bytes_as_json_array(out, "\x0a\xff");
    EXPECT_EQ(out, "x[10,255]");
}
