// A window entry as a page sends it to `create` (and as the configuration holds it): JSON
// text parsed with the keys given twice, then read. Reading must answer with a value or
// an error text, the same for the same input; the colour, theme and data store readers
// run on every member too, since pages reach them through other commands.

#include "app/window_config.h"
#include "fuzz_input.h"

namespace {

using namespace orvane;
constexpr const char* kTarget = "window_config_fuzz";

template <typename T>
void expect_text_on_error(const Result<T>& result, std::string_view input) {
    if (!result && result.error().message.empty())
        fuzz::fail(kTarget, "an error without a text", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    std::vector<std::string> repeated;
    const auto document = fuzz::read_json(text, repeated);
    if (!document)
        return 0;
    const nlohmann::json& value = *document;
    const auto config = read_window_config(value, repeated);
    expect_text_on_error(config, text);
    const auto again = read_window_config(value, repeated);
    if (config.has_value() != again.has_value() ||
        (!config && config.error().message != again.error().message))
        fuzz::fail(kTarget, "two readings of one entry differ", text);
    if (config && (config->label != again->label || config->url != again->url))
        fuzz::fail(kTarget, "two readings of one entry differ", text);

    const auto read_parts = [&](const nlohmann::json& part) {
        expect_text_on_error(read_color(part), text);
        expect_text_on_error(read_theme(part), text);
        expect_text_on_error(read_data_store_identifier(part), text);
    };
    read_parts(value);
    if (value.is_object() || value.is_array()) {
        for (const auto& member : value)
            read_parts(member);
    }
    return 0;
}
