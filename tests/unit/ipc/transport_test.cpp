/*
 * Checks how a page's call is read and how its answer is written, for two transports.
 * parse_scheme_request takes a POST whose headers carry the key, the origin and the callback ids,
 * and parse_ipc_message takes one JSON text in object or array form; both yield a command, ids and
 * a body or payload. Answers go back either as a script that runs a page callback or as a response
 * with status, headers and body. The helpers below build one valid request, from which the tests
 * remove or replace a header at a time.
 */
#include "ipc/callback_script.h"
#include "ipc/ipc_message.h"
#include "ipc/scheme_request.h"
#include "ipc/scheme_transport.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::ipc;
namespace pf = orvane::platform;
using nlohmann::json;

namespace {

// The default URL carries the command percent-encoded in its path, and the default body is an
// empty JSON object, so a test only has to give the part it is about.
pf::SchemeRequest post(std::vector<pf::Header> headers, std::string body = "{}",
                       std::string url = "ipc://localhost/plugin%3Aevent%7Clisten") {
    return pf::SchemeRequest{"ipc", "POST", std::move(url), std::move(headers), std::move(body)};
}

// A complete set that parses without error; the failure cases each start from it.
std::vector<pf::Header> good_headers() {
    return {{"Content-Type", "application/json"},
            {"Vossa-Invoke-Key", "key"},
            {"Origin", "http://localhost:3000"},
            {"Vossa-Callback", "1"},
            {"Vossa-Error", "2"}};
}

// Takes the list by value, so the caller's set stays whole. Names are compared exactly, including
// case, and a name that is not there changes nothing.
std::vector<pf::Header> without(std::vector<pf::Header> headers, std::string_view name) {
    std::erase_if(headers, [&](const pf::Header& h) { return h.name == name; });
    return headers;
}

// Replaces instead of adding a second header of the same name; the new one moves to the end of the
// list. The name is moved away only after without() has used it.
std::vector<pf::Header> with(std::vector<pf::Header> headers, std::string name, std::string value) {
    headers = without(std::move(headers), name);
    headers.push_back({std::move(name), std::move(value)});
    return headers;
}

} // namespace

TEST(SchemeRequest, parses_command_ids_origin_key_and_json_body) {
    auto call = parse_scheme_request(post(good_headers(), R"({"event":"x"})")).value();
    EXPECT_EQ(call.cmd, "plugin:event|listen");
    EXPECT_EQ(call.callback, 1u);
    EXPECT_EQ(call.error, 2u);
    ASSERT_TRUE(call.url);
    // The header had no trailing slash: parsing the origin as a URL adds the root path.
    EXPECT_EQ(call.url->href(), "http://localhost:3000/");
    EXPECT_EQ(call.invoke_key, "key");
    EXPECT_EQ(std::get<json>(call.body), (json{{"event", "x"}}));
    // The headers that were read for the key, origin and ids stay in the list.
    EXPECT_EQ(call.headers.size(), 5u);
}

TEST(SchemeRequest, checks_run_in_order_and_stop_at_the_first_failure) {
    struct Case {
        std::vector<pf::Header> headers;
        std::string message;
    };
    auto h = good_headers();
    // Two rows drop a pair of headers, which shows the order: the key is missed before Origin, and
    // the callback before the error id. Values with bytes such as 0x01, 0x7f or the UTF-8 form of
    // é fail as "must be a string" before they are tried as a URL or a number.
    const Case cases[] = {
        {with(h, "Content-Type", "nonsense"), "unknown content type"},
        {without(without(h, "Vossa-Invoke-Key"), "Origin"), "missing Vossa-Invoke-Key header"},
        {with(h, "Vossa-Invoke-Key", "k\x01y"), "Vossa invoke key header value must be a string"},
        {without(h, "Origin"), "missing Origin header"},
        {with(h, "Origin", "http://a\x7f"), "Origin header value must be a string"},
        {with(h, "Origin", "not a url"), "Origin header is not a valid URL"},
        {without(without(h, "Vossa-Callback"), "Vossa-Error"), "missing Vossa-Callback header"},
        {with(h, "Vossa-Callback", "\xc3\xa9"), "Vossa callback header value must be a string"},
        {with(h, "Vossa-Callback", "12a"), "Vossa callback header value must be a numeric string"},
        {without(h, "Vossa-Error"), "missing Vossa-Error header"},
        {with(h, "Vossa-Error", "-1"), "Vossa error header value must be a numeric string"},
        {with(h, "Content-Type", "text/plain"), "content type text/plain is not implemented"},
        {with(h, "Content-Type", "application/json; charset=utf-8"),
         "content type application/json; charset=utf-8 is not implemented"},
    };
    for (const auto& c : cases) {
        auto r = parse_scheme_request(post(c.headers));
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message, c.message);
    }
    // All headers are valid here, so the failure comes from the body alone.
    auto bad_json = parse_scheme_request(post(h, "{nope"));
    ASSERT_FALSE(bad_json);
    EXPECT_NE(bad_json.error().message.find("parse error"), std::string::npos);
}

// A number beyond a double is the general parser's out_of_range, not its parse_error; a
// page sending one got an uncaught exception, and the shell ended.
TEST(PageCallReading, numbers_beyond_a_double_fail_as_an_error_in_both_transports) {
    // A double ends near 1.8e308, so 1e309 is already too large. The nested rows make sure that
    // the error is also caught deep inside a value.
    const char* const payloads[] = {"1e400", "-1e400", "[0,1,2,1E+999]", R"({"a":{"b":[1e309]}})"};
    for (const std::string payload : payloads) {
        auto scheme = parse_scheme_request(post(good_headers(), payload));
        ASSERT_FALSE(scheme) << payload;
        EXPECT_NE(scheme.error().message.find("number overflow"), std::string::npos)
            << scheme.error().message;
        // Puts the payload fourth in the array form, after command, callback and error id, and
        // before the options and the key: ["c",1,2,1e400,null,"k"].
        auto message = parse_ipc_message(R"(["c",1,2,)" + payload + R"(,null,"k"])");
        ASSERT_FALSE(message) << payload;
        EXPECT_NE(message.error().message.find("number overflow"), std::string::npos)
            << message.error().message;
    }
}

// The fuzzer's input: a command nested 200,000 arrays deep overflowed the stack while
// the error text was written.
TEST(PageCallReading, deeply_nested_documents_fail_as_an_error_in_both_transports) {
    // The brackets balance, so the text is valid JSON and only its depth can be the reason for the
    // failure.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // Places the nested value as the command, the payload and the options in turn, because each
    // position must be stopped by the same limit.
    const std::string messages[] = {
        "[" + deep + R"(,1,2,{},null,"k"])",
        R"(["c",1,2,)" + deep + R"(,null,"k"])",
        R"(["c",1,2,{},)" + deep + R"(,"k"])",
    };
    for (const auto& text : messages) {
        auto message = parse_ipc_message(text);
        ASSERT_FALSE(message);
        EXPECT_NE(message.error().message.find("recursion limit exceeded"), std::string::npos);
    }
    auto scheme = parse_scheme_request(post(good_headers(), deep));
    ASSERT_FALSE(scheme);
    EXPECT_NE(scheme.error().message.find("recursion limit exceeded"), std::string::npos);
}

TEST(SchemeRequest, callback_ids_are_unsigned_32_bit_decimals_with_an_optional_plus) {
    // 4294967295 is the largest 32-bit value; one more gives no id instead of wrapping round to 0.
    // A single plus is accepted, but a sign alone, two signs, a leading space or trailing letters
    // are not.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"+12", 12},
        {"0", 0},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"12a", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"++1", std::nullopt},
    };
    // Compares optionals, so the id 0 and "no id" remain different results.
    for (const auto& [text, id] : cases)
        EXPECT_EQ(parse_callback_id(text), id) << text;
}

TEST(SchemeRequest, bodies_follow_the_content_type) {
    // Without a content type the body is kept as raw bytes, even when it is empty.
    auto raw = parse_scheme_request(post(without(good_headers(), "Content-Type"), "")).value();
    EXPECT_EQ(std::get<RawBytes>(raw.body).bytes, "");
    // Under the JSON content type an empty body counts as an empty object and not as a parse
    // error.
    auto json_empty = parse_scheme_request(post(good_headers(), "")).value();
    EXPECT_EQ(std::get<json>(json_empty.body), json::object());
    // The content type is matched without regard to case, and the bytes, including 0xff, arrive
    // unchanged.
    auto octets = parse_scheme_request(
                      post(with(good_headers(), "Content-Type", "Application/Octet-Stream"), "\x01\xff"))
                      .value();
    EXPECT_EQ(std::get<RawBytes>(octets.body).bytes, "\x01\xff");
    // A content type that is not visible ASCII counts as absent.
    auto odd = parse_scheme_request(post(with(good_headers(), "Content-Type", "t\xe9xt"), "ab")).value();
    EXPECT_EQ(std::get<RawBytes>(odd.body).bytes, "ab");
}

TEST(SchemeRequest, command_names_are_percent_decoded_and_keep_bars_and_colons) {
    auto call =
        parse_scheme_request(post(good_headers(), "{}", "ipc://localhost/plugin%3Aa%7Cb%7Cc?x=1")).value();
    // %3A and %7C become a colon and a bar, and the query after the question mark is not part of
    // the name.
    EXPECT_EQ(call.cmd, "plugin:a|b|c");
    auto bad_utf8 = parse_scheme_request(post(good_headers(), "{}", "ipc://localhost/%FFx")).value();
    // The lone byte 0xff is not valid UTF-8 and is replaced by U+FFFD, whose three bytes are ef bf
    // bd, instead of failing the call.
    EXPECT_EQ(bad_utf8.cmd, "\xef\xbf\xbdx");
}

TEST(FormatCallback, writes_large_arrays_and_objects_as_json_parse_literals) {
    // Two characters on each side plus 10236 make exactly 10240, the largest size that is still
    // written as a plain literal.
    std::string exact = "[\"" + std::string(10236, 'x') + "\"]";
    ASSERT_EQ(exact.size(), 10240u);
    EXPECT_EQ(format_callback(7, exact).value(), "window.__VOSSA_INTERNALS__.runCallback(7, " + exact + ")");

    // Six characters before and three after the 10232 make 10241, one over the limit. The
    // apostrophe is there because JSON.parse gets its text in single quotes, where it must be
    // escaped.
    std::string big = R"({"k":")" + std::string(10232, 'a') + "'\"}";
    ASSERT_EQ(big.size(), 10241u);
    std::string escaped = R"({"k":")" + std::string(10232, 'a') + "\\'\"}";
    EXPECT_EQ(format_callback(7, big).value(),
              "window.__VOSSA_INTERNALS__.runCallback(7, JSON.parse('" + escaped + "'))");

    // At 20000 characters this is well over the limit but still a plain literal, since the rule
    // covers only arrays and objects.
    std::string long_string = "\"" + std::string(19998, 'x') + "\"";
    EXPECT_EQ(format_callback(1, long_string).value(),
              "window.__VOSSA_INTERNALS__.runCallback(1, " + long_string + ")");
    // Text that is not JSON gives an error, so it never becomes part of a script.
    EXPECT_FALSE(format_callback(1, "{not json"));
}

TEST(AnswerScript, raw_bytes_become_a_number_array_and_errors_go_to_the_error_callback) {
    // Bytes are written as unsigned numbers, so 0xff becomes 255 and not -1.
    EXPECT_EQ(answer_script(CallOk{RawBytes{std::string("\x01\x02\xff", 3)}}, 1, 2),
              "window.__VOSSA_INTERNALS__.runCallback(1, [1,2,255])");
    EXPECT_EQ(answer_script(CallOk{RawBytes{""}}, 1, 2), "window.__VOSSA_INTERNALS__.runCallback(1, [])");
    EXPECT_EQ(answer_script(CallErr{"nope"}, 1, 2), "window.__VOSSA_INTERNALS__.runCallback(2, \"nope\")");
    // An answer that is not JSON turns into an error text for the error callback.
    auto fallback = answer_script(CallOk{JsonText{"{bad"}}, 1, 2);
    EXPECT_TRUE(fallback.starts_with("window.__VOSSA_INTERNALS__.runCallback(2, \"")) << fallback;
}

TEST(SchemeResponse, marks_outcome_and_content_type) {
    auto ok = scheme_response(CallOk{JsonText{"[1]"}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "[1]");
    // Vectors compare in order, and the checks below rely on it too: the outcome is header 0 and
    // the content type header 1.
    EXPECT_EQ(ok.headers,
              (std::vector<pf::Header>{{"Vossa-Response", "ok"}, {"Content-Type", "application/json"}}));
    auto raw = scheme_response(CallOk{RawBytes{"ab"}});
    EXPECT_EQ(raw.headers[1].value, "application/octet-stream");
    auto err = scheme_response(CallErr{"no"});
    EXPECT_EQ(err.headers[0].value, "error");
    // The error text is sent as a JSON string, so the quotes belong to the body.
    EXPECT_EQ(err.body, "\"no\"");
}

TEST(IpcMessage, reads_object_and_array_forms_and_names_missing_members) {
    auto m = parse_ipc_message(
                 R"({"cmd":"plugin:a|b","callback":1,"error":2,"payload":{"x":1},"__VOSSA_INVOKE_KEY__":"k",
                     "options":{"headers":{"X-A":"1"},"customProtocolIpcBlocked":true},"extra":0})")
                 .value();
    EXPECT_EQ(m.cmd, "plugin:a|b");
    EXPECT_EQ(m.payload, (json{{"x", 1}}));
    EXPECT_EQ(m.headers, (std::vector<pf::Header>{{"X-A", "1"}}));
    // The member "extra" in the text above is not known to the reader and does not make it fail.
    EXPECT_TRUE(m.custom_protocol_ipc_blocked);
    auto a = parse_ipc_message(R"(["c",3,4,[1,2],null,"k"])").value();
    EXPECT_EQ(a.callback, 3u);
    EXPECT_EQ(a.payload, json::array({1, 2}));

    // Keys the payload gave twice are named from the payload, in either form.
    auto twice = parse_ipc_message(
        R"({"cmd":"c","callback":1,"error":2,"payload":{"o":{"a":1,"a":2}},"__VOSSA_INVOKE_KEY__":"k","x":0,"x":1})");
    // Only keys inside the payload are reported, with a path that starts there. The "x" given
    // twice beside the payload and the "h" given twice in the options below are left out.
    EXPECT_EQ(twice.value().repeated_keys, std::vector<std::string>{"/o/a"});
    EXPECT_EQ(parse_ipc_message(R"(["c",3,4,{"a":{"b":1,"b":1}},{"h":0,"h":1},"k"])").value().repeated_keys,
              std::vector<std::string>{"/a/b"});

    auto missing = parse_ipc_message(R"({"cmd":"c","callback":1,"error":2,"payload":{}})");
    ASSERT_FALSE(missing);
    // Compares only the start of the message, so the exact column may change.
    EXPECT_TRUE(missing.error().message.starts_with("missing field `__VOSSA_INVOKE_KEY__` at line 1 column"))
        << missing.error().message;
    EXPECT_FALSE(
        parse_ipc_message(R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__VOSSA_INVOKE_KEY__":"k"})"));
}
