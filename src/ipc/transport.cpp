/*
 * Carries page calls and their answers over two paths. handle_ipc_scheme reads a POST through
 * parse_scheme_request and answers with an HTTP-like response; handle_ipc_message reads posted
 * JSON through parse_ipc_message and answers with a script that runs a page callback. Both build a
 * CallRequest and a responder and pass them to dispatch_call. The responders differ in what they
 * make of an answer: scheme_response keeps bytes as they are, while answer_script has to write
 * them as a JSON array.
 */
#include "ipc/transport.h"

#include "app/app_state.h"
#include "ipc/dispatch.h"
#include "support/fast_json.h"
#include "support/fatal.h"
#include "support/raw_template.h"
#include "url/percent_encode.h"

#include <charconv>

namespace orvane::ipc {

using nlohmann::json;
namespace pf = platform;

namespace {

// Above this many bytes an answer can be passed as a string to JSON.parse, which JavaScript
// engines read faster than an equally large literal in the script.
constexpr size_t kLargeAnswer = 10240;
// Bound for the whole JSON.parse('...') expression; an answer that would reach it is written into
// the script directly.
constexpr size_t kLiteralLimit = 1073741822; // 2^30 - 2

// Accepts tabs and printable ASCII, 0x20 to 0x7e. Non-ASCII bytes and control characters fail; an
// empty value passes.
bool header_value_is_text(std::string_view value) {
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    }
    return true;
}

bool is_tchar(char c) {
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    // Refusing empty text is what makes "/json" and "text/" fail as media types.
    if (s.empty())
        return false;
    for (char c : s) {
        if (!is_tchar(c))
            return false;
    }
    return true;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// A media type: "type/subtype" with optional "; name=value" parameters.
struct MediaType {
    std::string essence; // lower case
    bool has_parameters = false;
};

// Checks the type and subtype, then one parameter per semicolon, and gives none at the first part
// that does not fit. "Text/Plain; a=1" yields the essence "text/plain" with has_parameters set.
std::optional<MediaType> parse_media_type(std::string_view text) {
    auto semi = text.find(';');
    std::string head = trim(text.substr(0, semi));
    auto slash = head.find('/');
    // A second slash fails too: "a/b/c" has the subtype "b/c", and a slash is not a token
    // character.
    if (slash == std::string::npos || !is_token(std::string_view(head).substr(0, slash)) ||
        !is_token(std::string_view(head).substr(slash + 1)))
        return std::nullopt;
    MediaType m;
    for (char c : head)
        m.essence += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (semi == std::string_view::npos)
        return m;
    std::string_view rest = text.substr(semi + 1);
    while (true) {
        auto next = rest.find(';');
        std::string param = trim(rest.substr(0, next));
        // Empty segments are skipped, so "application/json;" keeps has_parameters false and is
        // still read as JSON.
        if (!param.empty()) {
            auto eq = param.find('=');
            if (eq == std::string::npos || !is_token(std::string_view(param).substr(0, eq)))
                return std::nullopt;
            std::string_view value = std::string_view(param).substr(eq + 1);
            // The size check keeps a lone quote from serving as both ends; two quotes with nothing
            // between them are accepted, while an unquoted empty value is not.
            bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
            if (!quoted && !is_token(value))
                return std::nullopt;
            m.has_parameters = true;
        }
        if (next == std::string_view::npos)
            break;
        rest = rest.substr(next + 1);
    }
    return m;
}

Result<std::string> text_header(const pf::SchemeRequest& r, std::string_view name, std::string missing,
                                std::string not_text) {
    auto value = r.header(name);
    if (!value)
        return make_error(std::move(missing));
    if (!header_value_is_text(*value))
        return make_error(std::move(not_text));
    return *value;
}

// Three failures have their own texts: absent, not text and not a number. name is used for the
// lookup and the "missing" text, label for the other two.
Result<uint32_t> callback_header(const pf::SchemeRequest& r, std::string_view name,
                                 const std::string& label) {
    auto text = TRY(text_header(r, name, "missing " + std::string(name) + " header",
                                label + " header value must be a string"));
    auto id = parse_callback_id(text);
    if (!id)
        return make_error(label + " header value must be a numeric string");
    return *id;
}

void add_cors(pf::SchemeResponse& response) {
    response.headers.push_back({"Access-Control-Allow-Origin", "*"});
    // Lets a cross-origin script read Vossa-Response, which is how it tells a result from an
    // error.
    response.headers.push_back({"Access-Control-Expose-Headers", "Vossa-Response"});
}

// Page calls are parsed often and can be large (a binary payload on the message path is an
// array of millions of numbers): the quick reader takes the common shapes, the general
// parser the rest, with its own error texts.
json parse_call_json(std::string_view text) {
    // An empty result means only that the quick reader did not take the text. json::parse then
    // decides, and throws on bad input, so callers run this inside a try.
    if (auto quick = parse_json_quick(text))
        return std::move(*quick);
    return json::parse(text);
}

// Used for failures found before dispatch. Unlike a command's answer, such a response has no
// Vossa-Response header.
pf::SchemeResponse plain(uint16_t status, std::string body) {
    pf::SchemeResponse r;
    r.status = status;
    r.headers.push_back({"Content-Type", "text/plain"});
    r.body = std::move(body);
    return r;
}

// serde-style position suffix: the end of the text.
std::string position_of_end(std::string_view text) {
    size_t line = 1, column = 0;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

} // namespace

std::optional<uint32_t> parse_callback_id(std::string_view text) {
    // std::from_chars takes no plus sign, so a single one is removed first; "+" alone is then
    // empty and gives none.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12a" converts to 12 without an error but stops before the end, while
    // 4294967296 is reported through ec as out of range.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads the request in numbered steps and returns at the first failure, so the order of the steps
// decides which message the page sees.
Result<CallRequest> parse_scheme_request(pf::SchemeRequest request) {
    // 1. The command: the path without its first character, percent-decoded.
    std::string_view target = request.url;
    if (auto scheme_end = target.find("://"); scheme_end != std::string_view::npos) {
        target.remove_prefix(scheme_end + 3);
        auto slash = target.find('/');
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    }
    target = target.substr(0, target.find_first_of("?#"));
    // Query and fragment are cut off before decoding, so an escaped "%3F" stays part of the
    // command.
    std::string cmd = url::to_valid_utf8(url::percent_decode(target.empty() ? target : target.substr(1)));

    // 2. Content type.
    std::string content_type = "application/octet-stream";
    std::optional<MediaType> media = MediaType{"application/octet-stream", false};
    if (auto value = request.header("Content-Type"); value && header_value_is_text(*value)) {
        // content_type keeps the header as it was sent for the error text in step 7; the choice
        // itself is made on the parsed form.
        content_type = *value;
        media = parse_media_type(*value);
        if (!media)
            return make_error("unknown content type");
    }

    // 3.-6. Key, origin and the two callback ids, in this order.
    auto key = TRY(text_header(request, "Vossa-Invoke-Key", "missing Vossa-Invoke-Key header",
                               "Vossa invoke key header value must be a string"));
    auto origin_text =
        TRY(text_header(request, "Origin", "missing Origin header", "Origin header value must be a string"));
    auto origin = url::Url::parse(origin_text);
    if (!origin)
        return make_error("Origin header is not a valid URL");
    auto callback = TRY(callback_header(request, "Vossa-Callback", "Vossa callback"));
    auto error = TRY(callback_header(request, "Vossa-Error", "Vossa error"));

    // 7. Body by content type; parameters make it another media type.
    CallBody body;
    // A parameter rules out both known types, so "application/json; charset=utf-8" is answered
    // with "not implemented".
    if (!media->has_parameters && media->essence == "application/octet-stream") {
        body = RawBytes{std::move(request.body)};
    } else if (!media->has_parameters && media->essence == "application/json") {
        if (request.body.empty()) {
            // An empty JSON body stands for a call without arguments and is not given to the
            // parser, which would reject it.
            body = json::object();
        } else {
            try {
                body = parse_call_json(request.body);
            } catch (const json::parse_error& e) {
                return make_error(e.what());
            }
        }
    } else {
        return make_error("content type " + content_type + " is not implemented");
    }
    return CallRequest{std::move(cmd),     callback,        error,
                       std::move(*origin), std::move(body), std::move(request.headers),
                       std::move(key)};
}

// Takes the response by value so that large bodies can be moved out of it, not copied.
pf::SchemeResponse scheme_response(CallResponse response) {
    pf::SchemeResponse r;
    // Applies to errors as well; the Vossa-Response header carries the outcome of the command.
    r.status = 200;
    if (auto* ok = std::get_if<CallOk>(&response)) {
        r.headers.push_back({"Vossa-Response", "ok"});
        if (auto* text = std::get_if<JsonText>(&ok->body)) {
            r.headers.push_back({"Content-Type", "application/json"});
            r.body = std::move(text->text);
        } else {
            r.headers.push_back({"Content-Type", "application/octet-stream"});
            r.body = std::move(std::get<RawBytes>(ok->body).bytes);
        }
    } else {
        r.headers.push_back({"Vossa-Response", "error"});
        r.headers.push_back({"Content-Type", "application/json"});
        // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw while
        // an error is being reported.
        r.body = std::get<CallErr>(response).error.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return r;
}

void handle_ipc_scheme(const WebviewRef& webview, pf::SchemeRequest request, pf::SchemeResponder respond) {
    // Borrows respond for the early replies; once respond has been moved into the responder below,
    // this must not be called.
    auto send = [&respond](pf::SchemeResponse r) {
        add_cors(r);
        respond(std::move(r));
    };
    // Browsers send this preflight before a cross-origin POST with custom headers, so it is
    // answered without looking at the web view or the call.
    if (request.method == "OPTIONS") {
        pf::SchemeResponse r;
        r.headers.push_back({"Access-Control-Allow-Headers", "*"});
        return send(std::move(r));
    }
    if (request.method != "POST")
        return send(plain(405, "only POST and OPTIONS are allowed"));
    if (!webview.app.webviews().contains(webview.label))
        return send(plain(500, "failed to acquire webview reference"));
    auto call = parse_scheme_request(std::move(request));
    if (!call)
        return send(plain(500, call.error().message));

    // Takes ownership of respond, since the answer may arrive after this function has returned.
    // The callback ids go unused, because the reply belongs to the request itself.
    CallResponder responder = [respond = std::move(respond)](const WebviewRef&, const std::string&,
                                                             CallResponse response, uint32_t, uint32_t) {
        auto r = scheme_response(std::move(response));
        add_cors(r);
        respond(std::move(r));
    };
    dispatch_call(webview, std::move(*call), std::move(responder));
}

// Parses the text, then reads the fields from either shape, array or object, into one
// ParsedMessage; the options are checked last, by code both shapes share.
Result<ParsedMessage> parse_ipc_message(std::string_view text) {
    json value;
    try {
        value = parse_call_json(text);
    } catch (const json::parse_error& e) {
        return make_error(e.what());
    }
    // The errors raised below all give the end of the text as their position, not the place of the
    // field at fault.
    std::string where = position_of_end(text);
    ParsedMessage m;
    json options;
    auto field_error = [&](const char* name) {
        return make_error(std::string("missing field `") + name + "`" + where);
    };
    // Accepts whole numbers from 0 to 4294967295, whether nlohmann stores them as unsigned or
    // signed; -1, 1.0 and 4294967296 fail.
    auto as_u32 = [&](const json& v) -> Result<uint32_t> {
        if (v.is_number_unsigned() && v.get<uint64_t>() <= UINT32_MAX)
            return static_cast<uint32_t>(v.get<uint64_t>());
        if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= UINT32_MAX)
            return static_cast<uint32_t>(v.get<int64_t>());
        return make_error("invalid value: " + v.dump() + ", expected u32" + where);
    };
    auto as_string = [&](const json& v) -> Result<std::string> {
        if (!v.is_string())
            return make_error("invalid type: " + v.dump() + ", expected a string" + where);
        return v.get<std::string>();
    };
    if (value.is_array()) {
        // Has to come before the indexing, because operator[] on a non-const array fills it with
        // nulls up to the index. Elements after the sixth are not read.
        if (value.size() < 6)
            return make_error("invalid length " + std::to_string(value.size()) + ", expected struct Message" +
                              where);
        m.cmd = TRY(as_string(value[0]));
        m.callback = TRY(as_u32(value[1]));
        m.error = TRY(as_u32(value[2]));
        // Moved, not copied, because a payload may hold millions of elements.
        m.payload = std::move(value[3]);
        options = value[4];
        m.invoke_key = TRY(as_string(value[5]));
    } else if (value.is_object()) {
        // Checked up front, because operator[] on a non-const object inserts null for an absent
        // key. The order of the names decides which missing field is reported; a payload that is
        // present but null passes.
        for (const char* name : {"cmd", "callback", "error", "payload", "__VOSSA_INVOKE_KEY__"}) {
            if (!value.contains(name))
                return field_error(name);
        }
        m.cmd = TRY(as_string(value["cmd"]));
        m.callback = TRY(as_u32(value["callback"]));
        m.error = TRY(as_u32(value["error"]));
        m.payload = std::move(value["payload"]);
        m.invoke_key = TRY(as_string(value["__VOSSA_INVOKE_KEY__"]));
        if (value.contains("options"))
            options = value["options"];
    } else {
        return make_error("invalid type: expected struct Message" + where);
    }
    // Stays null when the object form has no "options", so an absent value and an explicit null
    // both keep the defaults.
    if (!options.is_null()) {
        if (!options.is_object())
            return make_error("invalid type: expected struct Options" + where);
        if (options.contains("headers") && !options["headers"].is_null()) {
            if (!options["headers"].is_object())
                return make_error("invalid type: expected a map" + where);
            // One header value that is not a string fails the whole message.
            for (const auto& [name, v] : options["headers"].items())
                m.headers.push_back({name, TRY(as_string(v))});
        }
        if (options.contains("customProtocolIpcBlocked") && !options["customProtocolIpcBlocked"].is_null()) {
            if (!options["customProtocolIpcBlocked"].is_boolean())
                return make_error("invalid type: expected a boolean" + where);
            m.custom_protocol_ipc_blocked = options["customProtocolIpcBlocked"].get<bool>();
        }
    }
    return m;
}

namespace {

// format_callback for text known to be valid JSON. Answers can be tens of megabytes, so
// the text is sized once and copied whole when nothing in it needs a backslash.
std::string wrap_callback(uint32_t id, std::string_view json_text) {
    constexpr std::string_view kOpen = "JSON.parse('", kClose = "')";
    std::string out = "window.__VOSSA_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
    // The size test comes first, so front() is not reached for empty text. Long strings and
    // numbers keep the plain form.
    const bool large =
        json_text.size() > kLargeAnswer && (json_text.front() == '[' || json_text.front() == '{');
    size_t escapes = 0;
    if (large) {
        // Each comparison adds 0 or 1, giving the number of extra backslashes: the text ["it's"]
        // needs one.
        for (char c : json_text)
            escapes += c == '\\' || c == '\'';
    }
    // The wrapper adds 12 + 2 characters, so without escapes the longest text that still qualifies
    // has 1073741807 bytes.
    const bool literal = large && kOpen.size() + json_text.size() + escapes + kClose.size() < kLiteralLimit;
    // Covers the finished script, with 1 for the closing parenthesis, so the buffer does not have
    // to grow while a large answer is copied.
    out.reserve(out.size() + kOpen.size() + json_text.size() + escapes + kClose.size() + 1);
    if (!literal) {
        out += json_text;
    } else {
        out += kOpen;
        if (escapes == 0) {
            out += json_text;
        } else {
            for (char c : json_text) {
                // JavaScript reads the string literal before JSON.parse does, so a backslash must
                // be doubled to survive, and a bare single quote would end the literal.
                if (c == '\\' || c == '\'')
                    out += '\\';
                out += c;
            }
        }
        out += kClose;
    }
    out += ')';
    return out;
}

// wrap_callback for bytes, written straight into the script: their array text has no
// characters to escape.
std::string raw_callback(uint32_t id, std::string_view bytes) {
    constexpr std::string_view kOpen = "JSON.parse('", kClose = "')";
    // Known before any byte is converted, so the form can be chosen and the buffer reserved
    // without building the array text separately.
    const size_t size = json_array_size(bytes);
    const bool literal = size > kLargeAnswer && kOpen.size() + size + kClose.size() < kLiteralLimit;
    std::string out = "window.__VOSSA_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
    out.reserve(out.size() + kOpen.size() + size + kClose.size() + 8);
    if (literal)
        out += kOpen;
    // Writes the same array text in both forms; only the JSON.parse wrapper around it depends on
    // the size.
    append_bytes_as_json_array(out, bytes);
    if (literal)
        out += kClose;
    out += ')';
    return out;
}

} // namespace

// The text becomes part of a script, so it is validated first; answer_script reports a refused
// answer through the error callback.
Result<std::string> format_callback(uint32_t id, std::string_view json_text) {
    if (!json::accept(json_text))
        return make_error("invalid JSON in callback answer");
    return wrap_callback(id, json_text);
}

// Picks the page callback: errors go to the error id, results to the callback id. A result that
// cannot be formatted is replaced by its error message, sent to the error id, so the page still
// gets an answer.
std::string answer_script(const CallResponse& response, uint32_t callback, uint32_t error) {
    Result<std::string> script;
    if (auto* err = std::get_if<CallErr>(&response)) {
        script = format_callback(error, err->error.dump(-1, ' ', false, json::error_handler_t::replace));
    } else {
        const auto& body = std::get<CallOk>(response).body;
        if (auto* text = std::get_if<JsonText>(&body))
            script = format_callback(callback, text->text);
        else
            script = raw_callback(callback, std::get<RawBytes>(body).bytes);
    }
    if (script)
        return *script;
    // Wrapping the message in json and dumping it gives a quoted JSON string, which
    // format_callback can accept.
    auto fallback = format_callback(error, json(script.error().message).dump());
    if (!fallback)
        fatal("unable to serialize response error string to json");
    return *fallback;
}

void handle_ipc_message(const WebviewRef& webview, std::string body, std::string origin_url) {
    auto& app = webview.app;
    // A label without a native view ends the call here: there is no page left to answer.
    auto* view = app.webviews().native(webview.label);
    if (!view)
        return;
    auto message = parse_ipc_message(body);
    if (!message) {
        // No callback id could be read from a message that failed to parse, so the error can only
        // go to the page's console.
        view->evaluate_script("console.error(" + json(message.error().message).dump() + ")");
        return;
    }
    auto url = url::Url::parse(origin_url);
    if (!url)
        fatal("invalid IPC request URL");
    CallRequest call{std::move(message->cmd),
                     message->callback,
                     message->error,
                     std::move(*url),
                     CallBody{std::move(message->payload)},
                     std::move(message->headers),
                     std::move(message->invoke_key)};

    CallResponder responder = [](const WebviewRef& target, const std::string&, CallResponse response,
                                 uint32_t callback, uint32_t error) {
        // Building the script here keeps the work for large answers on the answering thread, which
        // need not be the main one.
        auto script = answer_script(response, callback, error);
        auto app = target.app;
        auto run = [app, label = target.label, script = std::move(script)] {
            // Looked up again when the script is about to run, as the view may have closed since
            // the call came in; the answer is then dropped.
            if (auto* v = app.webviews().native(label))
                v->evaluate_script(script);
        };
        // On the main thread the script runs at once; other threads post it, because the view is
        // used on the main thread.
        if (app.is_main_thread())
            run();
        else
            app.post_to_main(std::move(run));
    };
    dispatch_call(webview, std::move(call), std::move(responder));
}

} // namespace orvane::ipc
