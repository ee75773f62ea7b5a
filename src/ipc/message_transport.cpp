#include "ipc/message_transport.h"

#include "ipc/callback_script.h"
#include "ipc/dispatch.h"
#include "ipc/ipc_message.h"
#include "manager/window_manager.h"

namespace orvane::ipc {

using nlohmann::json;

void handle_ipc_message(const WebviewRef& webview, std::string body, std::string origin_url) {
    auto& app = webview.app;
    auto* view = webview_table(app).native(webview.label);
    if (!view)
        return;
    auto message = parse_ipc_message(body);
    if (!message) {
        view->evaluate_script("console.error(" + json(message.error().message).dump() + ")");
        return;
    }
    // A sender whose URL does not parse is a remote page that no grant names.
    auto url = url::Url::parse(origin_url);
    CallRequest call{std::move(message->cmd),
                     message->callback,
                     message->error,
                     url ? std::optional(std::move(*url)) : std::nullopt,
                     CallBody{std::move(message->payload)},
                     std::move(message->headers),
                     std::move(message->invoke_key),
                     std::move(message->repeated_keys)};

    CallResponder responder = [](const WebviewRef& target, const std::string&, CallResponse response,
                                 uint32_t callback, uint32_t error) {
        auto script = answer_script(response, callback, error);
        // The answer is owed to the document that asked; a document that came after it has
        // callbacks of its own, which an old answer must never reach.
        auto run = [target, script = std::move(script)] {
            auto& webviews = webview_table(target.app);
            auto* v = webviews.native(target.label);
            if (v && webviews.is_current(target))
                v->queue_script(script);
        };
        const auto& app = target.app;
        if (app.is_main_thread())
            run();
        else
            app.post_to_main(std::move(run));
    };
    dispatch_call(webview, std::move(call), std::move(responder));
}

} // namespace orvane::ipc
