/*
 * Builds the script text that hands the answer of a call to a page callback. answer_script chooses
 * the success or the error id; JSON text must pass the check in format_callback before
 * wrap_callback places it, while bytes go directly to raw_callback. An answer that fails the check
 * is replaced by its failure message, sent to the error id.
 */
#include "ipc/callback_script.h"

#include "support/fatal.h"
#include "support/raw_template.h"

namespace orvane::ipc {

using nlohmann::json;

namespace {

constexpr size_t kLargeAnswer = 10240;
constexpr size_t kLiteralLimit = 1073741822; // 2^30 - 2

// format_callback for text known to be valid JSON. Answers can be tens of megabytes, so
// the text is sized once and copied whole when nothing in it needs a backslash.
std::string wrap_callback(uint32_t id, std::string_view json_text) {
    constexpr std::string_view kOpen = "JSON.parse('", kClose = "')";
    std::string out = "window.__VOSSA_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
    // The size test comes first, so front() never sees an empty text. Text with leading white
    // space fails the bracket test and is inserted bare, whatever its length.
    const bool large =
        json_text.size() > kLargeAnswer && (json_text.front() == '[' || json_text.front() == '{');
    size_t escapes = 0;
    if (large) {
        for (char c : json_text)
            escapes += c == '\\' || c == '\'';
    }
    // The wrapper adds 14 characters and each escape one more; at the limit or above, the text
    // goes in as a plain expression with no backslashes added.
    const bool literal = large && kOpen.size() + json_text.size() + escapes + kClose.size() < kLiteralLimit;
    out.reserve(out.size() + kOpen.size() + json_text.size() + escapes + kClose.size() + 1);
    if (!literal) {
        out += json_text;
    } else {
        out += kOpen;
        if (escapes == 0) {
            out += json_text;
        } else {
            for (char c : json_text) {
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
    const size_t size = json_array_size(bytes);
    // Measured on the array text rather than the bytes: 5000 bytes of value 255 need at least
    // 15000 digits, so they already go as a literal.
    const bool literal = size > kLargeAnswer && kOpen.size() + size + kClose.size() < kLiteralLimit;
    std::string out = "window.__VOSSA_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
    out.reserve(out.size() + kOpen.size() + size + kClose.size() + 8);
    if (literal)
        out += kOpen;
    append_bytes_as_json_array(out, bytes);
    if (literal)
        out += kClose;
    out += ')';
    return out;
}

} // namespace

Result<std::string> format_callback(uint32_t id, std::string_view json_text) {
    if (!json::accept(json_text))
        return make_error("invalid JSON in callback answer");
    return wrap_callback(id, json_text);
}

std::string answer_script(const CallResponse& response, uint32_t callback, uint32_t error) {
    Result<std::string> script;
    if (auto* err = std::get_if<CallErr>(&response)) {
        // Invalid UTF-8 in the error becomes replacement characters here; the strict mode would
        // throw.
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
    auto fallback = format_callback(error, json(script.error().message).dump());
    if (!fallback)
        fatal("unable to serialize response error string to json");
    return *fallback;
}

} // namespace orvane::ipc
