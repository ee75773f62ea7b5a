// A page call posted to the "ipc" script message handler: JSON text straight from the
// page. Reading must answer with a value or the parser's error text; the quick JSON
// reader, tried first, must agree with the general parser, and the keys reported as
// given twice must name places in the payload.

#include "fuzz_input.h"
#include "ipc/ipc_message.h"
#include "support/fast_json.h"

#include <nlohmann/json.hpp>

namespace {

using namespace orvane;
constexpr const char* kTarget = "ipc_message_fuzz";

void check_quick_reader(std::string_view text) {
    std::vector<std::string> quick_repeated;
    const auto quick = parse_json_quick(text, &quick_repeated);
    if (!quick)
        return;
    const auto general = nlohmann::json::parse(text, nullptr, false);
    if (general.is_discarded())
        fuzz::fail(kTarget, "the quick reader accepts what the general parser refuses", text);
    if (*quick != general)
        fuzz::fail(kTarget, "the quick reader reads another value", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    check_quick_reader(text);
    const auto message = ipc::parse_ipc_message(text);
    if (!message) {
        if (message.error().message.empty())
            fuzz::fail(kTarget, "an error without a text", text);
        return 0;
    }
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        fuzz::fail(kTarget, "a message from text that is not JSON", text);
    const auto& cmd = value.is_array() ? value[0] : value["cmd"];
    if (cmd != message->cmd)
        fuzz::fail(kTarget, "the command read is not the one sent", text);
    const auto& payload = value.is_array() ? value[3] : value["payload"];
    if (payload != message->payload)
        fuzz::fail(kTarget, "the payload read is not the one sent", text);
    for (const auto& pointer : message->repeated_keys) {
        if (!message->payload.contains(nlohmann::json::json_pointer(pointer)))
            fuzz::fail(kTarget, "a repeated key that the payload does not hold", pointer);
    }
    return 0;
}
