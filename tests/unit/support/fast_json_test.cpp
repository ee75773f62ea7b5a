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

// Both readers name every key given twice by its JSON pointer, and keep the last value.
TEST(RepeatedKeys, are_named_by_pointer_on_both_paths) {
    struct Case {
        std::string text;
        std::vector<std::string> pointers;
    };
    const Case cases[] = {
        {R"({"a":1,"b":2})", {}},
        {R"({"a":1,"a":2})", {"/a"}},
        {R"({"options":{"label":"x","title":"t","label":"y"}})", {"/options/label"}},
        {R"({"list":[{"k":1},{"k":2,"k":3}],"x":{"a/b":0,"a/b":1,"~":0,"~":1}})",
         {"/list/1/k", "/x/a~1b", "/x/~0"}},
        {R"([[],[0,{"z":[5,6],"z":{}}]])", {"/1/1/z"}},
        // Named once however often it comes.
        {R"({"a":1,"a":2,"a":3})", {"/a"}},
        // A replaced value takes what was noted inside it along: the page's payload given
        // twice must not report keys that only its first copy repeated.
        {R"({"payload":{"p":{"a":0,"a":2}},"payload":{"o":1}})", {"/payload"}},
        {R"({"a":{"x":1,"x":2},"b":{"y":0,"y":0},"a":{"x":1,"x":1}})", {"/b/y", "/a", "/a/x"}},
        {R"({"l":[{"k":1,"k":1}],"m":{"n":{"q":0,"q":0}},"l":[],"m":{"n":0,"n":1}})", {"/l", "/m", "/m/n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> quick;
        json value = orvane::parse_json(c.text, &quick);
        EXPECT_EQ(quick, c.pointers) << c.text;
        EXPECT_EQ(value, json::parse(c.text)) << c.text;

        // An escaped string anywhere sends the text to the general parser.
        std::string general_text = R"({"\u0065":[)" + c.text + "]}";
        std::vector<std::string> general;
        EXPECT_EQ(orvane::parse_json(general_text, &general), json::parse(general_text));
        std::vector<std::string> expected;
        for (const auto& p : c.pointers)
            expected.push_back("/e/0" + p);
        EXPECT_EQ(general, expected) << general_text;
    }
    std::vector<std::string> none;
    EXPECT_THROW(orvane::parse_json(R"({"a":1,"a":)", &none), json::parse_error);
}

// Each name spells its whole path: many keys repeated under one long key would otherwise
// cost the text's size once per key (a 300 KB message held a gigabyte).
TEST(RepeatedKeys, names_stay_within_twice_the_texts_size) {
    for (const char* prefix : {"", R"({"\u0065":)"}) {
        const std::string long_key(100'000, 'x');
        std::string text = std::string(prefix) + "{\"" + long_key + "\":{";
        for (int i = 0; i < 1000; ++i)
            text += "\"k" + std::to_string(i) + "\":1,\"k" + std::to_string(i) + "\":1,";
        text += "\"z\":0}}";
        if (*prefix)
            text += "}";
        std::vector<std::string> repeated;
        (void)orvane::parse_json(text, &repeated);
        size_t bytes = 0;
        for (const auto& pointer : repeated)
            bytes += pointer.size();
        EXPECT_LE(bytes, 2 * text.size() + 4096) << prefix;
        ASSERT_FALSE(repeated.empty()) << prefix;
        EXPECT_TRUE(repeated.front().ends_with(long_key + "/k0")) << prefix;
    }
}

// Copying, comparing and writing a value recurse once per level: a page could overflow
// the reading thread's stack with a few hundred kilobytes of "[". The general path
// refuses a document deeper than 128 levels, with or without repeated-key tracking.
TEST(Nesting, documents_deeper_than_128_levels_are_a_parse_error) {
    const auto nested = [](size_t depth, std::string_view inner = "0") {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += i % 2 ? R"({"k":)" : "[";
        text += inner;
        for (size_t i = depth; i-- > 0;)
            text += i % 2 ? "}" : "]";
        return text;
    };
    struct Case {
        std::string text;
        bool refused;
    };
    const Case cases[] = {
        {nested(128), false},
        {nested(128, R"("[[[{{{")"), false}, // brackets inside strings do not count
        {nested(127, R"("\"[[[")"), false},
        {nested(129), true},
        {nested(200000), true},
        {"[" + nested(128, "1") + "," + nested(128, "2") + "]", true},
        {std::string(129, '['), true}, // malformed too: the depth is what is reported
    };
    for (const auto& c : cases) {
        for (bool track : {false, true}) {
            std::vector<std::string> repeated;
            if (!c.refused) {
                EXPECT_EQ(orvane::parse_json(c.text, track ? &repeated : nullptr), json::parse(c.text))
                    << c.text.substr(0, 40);
                continue;
            }
            try {
                (void)orvane::parse_json(c.text, track ? &repeated : nullptr);
                ADD_FAILURE() << "accepted " << c.text.size() << " bytes";
            } catch (const json::parse_error& e) {
                EXPECT_NE(std::string(e.what()).find("recursion limit exceeded"), std::string::npos)
                    << e.what();
            }
        }
    }
}
