/*
 * Maps command names to readers that turn an invoke into work on one web view. A reader takes the
 * arguments out of the invoke at once and returns a closure holding the parsed values, so a bad
 * argument fails before any work is queued. The closure later receives the Target, and with it the
 * web view and the scale factor for physical values. All but one go through answer_now; clearing
 * the browsing data keeps the resolver and answers from a callback.
 */
#include "plugins/webview/webview_commands.h"

#include "ipc/args.h"
#include "windowing/page_values.h"
#include "windowing/webview_creation.h"

#include <cmath>
#include <map>
#include <string_view>

namespace orvane::plugins::webview {

namespace {

namespace pf = orvane::platform;
using nlohmann::json;
using Reader = Result<WebviewWork> (*)(const ipc::Invoke&);

// A command without arguments beyond "label" that answers null.
template <void (*Act)(const Target&)>
Result<WebviewWork> plain(const ipc::Invoke&) {
    // Act is a template argument, so the lambda needs no capture and each instantiation is an
    // ordinary function that fits the table's Reader type.
    return answer_now([](const Target& t) -> Result<json> {
        Act(t);
        return json(nullptr);
    });
}

Result<WebviewWork> position(const ipc::Invoke&) {
    return answer_now([](const Target& t) -> Result<json> { return to_json(t.view.bounds().position); });
}

Result<WebviewWork> size(const ipc::Invoke&) {
    return answer_now([](const Target& t) -> Result<json> { return to_json(t.view.bounds().size); });
}

Result<WebviewWork> set_size(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::arg<SizeArg>(invoke, "value"));
    // The scale factor is known only once the target is found, so the value is kept as sent and
    // converted here: a physical width of 300 at scale 1.5 becomes 200 logical.
    return answer_now([value](const Target& t) -> Result<json> {
        t.view.set_size(value.to_logical(t.scale_factor));
        return json(nullptr);
    });
}

Result<WebviewWork> set_position(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::arg<PositionArg>(invoke, "value"));
    return answer_now([value](const Target& t) -> Result<json> {
        t.view.set_position(value.to_logical(t.scale_factor));
        return json(nullptr);
    });
}

Result<WebviewWork> set_auto_resize(const ipc::Invoke& invoke) {
    bool value = TRY(ipc::arg<bool>(invoke, "value"));
    return answer_now([value](const Target& t) -> Result<json> {
        t.view.set_auto_resize(value);
        return json(nullptr);
    });
}

Result<WebviewWork> set_zoom(const ipc::Invoke& invoke) {
    double value = TRY(ipc::arg<double>(invoke, "value"));
    // The finite test is needed beside the comparison: NaN compares false with <= 0, and infinity
    // is above 0.
    if (!std::isfinite(value) || value <= 0)
        return std::unexpected(ipc::invalid_args("value", invoke.command,
                                                 "invalid value: `" + json(value).dump() +
                                                     "`, expected a zoom factor above 0 (1 is 100 %)"));
    return answer_now([value](const Target& t) -> Result<json> {
        t.view.set_zoom(value);
        return json(nullptr);
    });
}

// "value" absent or null goes back to the engine's own background.
Result<WebviewWork> set_background_color(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::optional_arg<pf::Rgba>(invoke, "value"));
    return answer_now([value](const Target& t) -> Result<json> {
        t.view.set_background_color(value);
        return json(nullptr);
    });
}

// Answers when the engine has deleted the data, with its error if it could not.
Result<WebviewWork> clear_all_browsing_data(const ipc::Invoke&) {
    return WebviewWork([](const Target& t, const ipc::Resolver& resolver) {
        // The callback may run after this work has returned, so it holds its own copy of the
        // resolver.
        t.view.clear_browsing_data([resolver](Result<void> done) { resolver.respond_with(done); });
    });
}

Result<WebviewWork> reparent(const ipc::Invoke& invoke) {
    auto window = TRY(ipc::arg<std::string>(invoke, "window"));
    return answer_now([window](const Target& t) -> Result<json> {
        // A failure returns here with its error, so null is answered only after the move
        // succeeded.
        TRY_VOID(reparent_webview(t.app, t.label, window));
        return json(nullptr);
    });
}

// The answer goes first; the web view goes from the loop afterwards, never from inside
// the call it may itself have made.
Result<WebviewWork> close(const ipc::Invoke&) {
    return answer_now([](const Target& t) -> Result<json> {
        // The task copies app and label because the Target does not outlive this call. The result
        // is dropped, since the answer has already been given by then.
        t.app.post_to_main([app = t.app, label = t.label] { (void)close_webview(app, label); });
        return json(nullptr);
    });
}

void show(const Target& t) {
    t.view.set_visible(true);
}
void hide(const Target& t) {
    t.view.set_visible(false);
}
void focus(const Target& t) {
    t.view.focus();
}
void print(const Target& t) {
    t.view.print();
}

const std::map<std::string_view, Reader>& readers() {
    // Built on first use and shared afterwards. The keys are views of string literals, which live
    // as long as the program.
    static const std::map<std::string_view, Reader> kReaders{
        {"webview_position", position},
        {"webview_size", size},
        {"webview_close", close},
        {"webview_show", plain<show>},
        {"webview_hide", plain<hide>},
        {"set_webview_size", set_size},
        {"set_webview_position", set_position},
        {"set_webview_focus", plain<focus>},
        {"set_webview_auto_resize", set_auto_resize},
        {"set_webview_zoom", set_zoom},
        {"set_webview_background_color", set_background_color},
        {"clear_all_browsing_data", clear_all_browsing_data},
        {"print", plain<print>},
        {"reparent", reparent},
    };
    return kReaders;
}

} // namespace

std::optional<Result<WebviewWork>> target_command(const ipc::Invoke& invoke) {
    auto it = readers().find(invoke.command);
    if (it == readers().end())
        return std::nullopt;
    // A reader's failure comes back as a filled optional holding an error, which the caller can
    // tell apart from a name that is not in the table.
    return it->second(invoke);
}

} // namespace orvane::plugins::webview
