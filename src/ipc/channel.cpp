/*
 * Sends numbered messages from native code to a callback in a page by queueing scripts in its web
 * view. Small messages travel inside the script; larger ones are parked in ChannelDataIpcQueue,
 * and the script carries only an id, with which fetch_channel_data hands the body over once. Each
 * script goes through evaluate, which checks that the web view still shows the document the
 * channel was made for. When the channel's shared state is destroyed, a last script tells the page
 * how many messages there were.
 */
#include "ipc/channel.h"

#include "app/app_state.h"
#include "ipc/args.h"
#include "ipc/ipc_script.h"
#include "ipc/scheme_request.h"
#include "manager/window_manager.h"
#include "support/http_text.h"
#include "support/raw_template.h"

#include <cctype>

namespace orvane::embedded {
extern const std::string_view channel_json_js;
extern const std::string_view channel_bytes_js;
extern const std::string_view channel_fetch_js;
extern const std::string_view channel_end_js;
} // namespace orvane::embedded

namespace orvane::ipc {

namespace {

constexpr std::string_view kWebviewGone = "failed to acquire webview reference";

// Evaluates `script` in the web view `label` on the main thread: at once when called
// there, else posted. The posted task holds the app weakly, so a queued script never
// keeps a finished app alive.
// A channel belongs to the document whose call made it: once another document shows in the
// web view, the channel is gone as if the web view were.
Result<void> evaluate(const std::weak_ptr<AppState>& weak_app, const std::string& label,
                      std::optional<uint64_t> document, std::string script) {
    auto state = weak_app.lock();
    if (!state)
        return make_error(std::string(kWebviewGone));
    AppHandle app(std::move(state));
    WebviewRef target{app, label, label, document};
    // Native views are looked up only on the main thread. There the script is queued directly, and
    // a missing view is reported to the caller.
    if (app.is_main_thread()) {
        auto* view = webview_table(app).native(label);
        if (!view || !webview_table(app).is_current(target))
            return make_error(std::string(kWebviewGone));
        view->queue_script(script);
        return {};
    }
    // An early answer for callers on other threads. Success from here on means that the task was
    // posted, not that the script ran.
    if (!webview_table(app).contains(label) || !webview_table(app).is_current(target))
        return make_error(std::string(kWebviewGone));
    app.post_to_main([weak_app, label, document, script = std::move(script)] {
        // The app, the view or the document may have gone while the task waited, so everything is
        // looked up and checked again. By now nobody is waiting for a result, so the script is
        // silently dropped.
        auto state = weak_app.lock();
        if (!state)
            return;
        AppHandle app(std::move(state));
        auto& webviews = webview_table(app);
        auto* view = webviews.native(label);
        if (view && webviews.is_current(WebviewRef{app, label, label, document}))
            view->queue_script(script);
    });
    return {};
}

} // namespace

// ---- references and scripts ----------------------------------------------------------

Result<uint32_t> parse_channel_reference(std::string_view text) {
    if (text.size() < kChannelPrefix.size() || !text.starts_with(kChannelPrefix))
        return make_error("invalid channel string");
    // The number after the prefix is the id of the page's callback, and becomes the callback that
    // the channel's scripts name.
    auto id = parse_callback_id(text.substr(kChannelPrefix.size()));
    if (!id)
        return make_error("invalid channel ID");
    return *id;
}

std::string channel_json_script(uint32_t callback, uint64_t index, std::string_view json_text) {
    // Built on the first call and reused; initialisation of a local static happens once even if
    // several threads arrive together.
    static const RawTemplate kTemplate(embedded::channel_json_js);
    return kTemplate.render(
        {{"callback", std::to_string(callback)}, {"index", std::to_string(index)}, {"message", json_text}});
}

std::string channel_bytes_script(uint32_t callback, uint64_t index, std::string_view bytes) {
    static const RawTemplate kTemplate(embedded::channel_bytes_js);
    // Each byte is written out as a decimal number, so the script grows to several times the size
    // of the data. This suits small bodies only.
    return kTemplate.render({{"callback", std::to_string(callback)},
                             {"index", std::to_string(index)},
                             {"bytes", bytes_as_json_array(bytes)}});
}

// Holds no message data, only what the page needs to ask for it: the fetch command, the header
// that carries the id, and the id itself.
std::string channel_fetch_script(uint32_t callback, uint64_t index, uint32_t data_id) {
    static const RawTemplate kTemplate(embedded::channel_fetch_js);
    return kTemplate.render({{"fetch_command", kFetchChannelDataCommand},
                             {"id_header", kChannelIdHeader},
                             {"data_id", std::to_string(data_id)},
                             {"callback", std::to_string(callback)},
                             {"index", std::to_string(index)}});
}

std::string channel_end_script(uint32_t callback, uint64_t index) {
    static const RawTemplate kTemplate(embedded::channel_end_js);
    return kTemplate.render({{"callback", std::to_string(callback)}, {"index", std::to_string(index)}});
}

// ---- parking queue -------------------------------------------------------------------

uint32_t ChannelDataIpcQueue::park(std::string webview, ReplyBody body) {
    // The counter only has to give out distinct numbers, so relaxed order is enough; the mutex
    // guards the map.
    uint32_t id = m_next_data_id.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    // If the 32-bit counter ever comes round to an id still parked, the new body replaces the old
    // one.
    m_parked.insert_or_assign(id, Parked{std::move(webview), std::move(body)});
    return id;
}

std::optional<ReplyBody> ChannelDataIpcQueue::take(std::string_view webview, uint32_t data_id) {
    std::lock_guard lock(m_mutex);
    auto it = m_parked.find(data_id);
    // Another web view's id looks the same as an unknown one, and the body stays parked for its
    // owner.
    if (it == m_parked.end() || it->second.webview != webview)
        return std::nullopt;
    ReplyBody body = std::move(it->second.body);
    // Removed on the first fetch, so a second request with the same id finds nothing.
    m_parked.erase(it);
    return body;
}

// Releases the bodies this web view never fetched; they would otherwise stay in the queue.
void ChannelDataIpcQueue::drop_webview(std::string_view webview) {
    std::vector<Parked> dropped; // freed outside the lock: bodies can be large
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_parked.begin(); it != m_parked.end();) {
            if (it->second.webview == webview) {
                dropped.push_back(std::move(it->second));
                it = m_parked.erase(it);
            } else {
                ++it;
            }
        }
    }
}

size_t ChannelDataIpcQueue::size() const {
    std::lock_guard lock(m_mutex);
    return m_parked.size();
}

CallResponse fetch_channel_data(ChannelDataIpcQueue& queue, std::string_view webview,
                                const std::vector<platform::Header>& headers) {
    auto value = platform::find_header(headers, kChannelIdHeader);
    std::optional<uint32_t> id;
    // An absent header, one that is not text and one that is not a number all end in the same
    // error below.
    if (value && header_value_is_text(*value))
        id = parse_callback_id(*value);
    if (!id)
        return CallErr{"missing channel id header"};
    auto body = queue.take(webview, *id);
    if (!body)
        return CallErr{"data not found"};
    return CallOk{std::move(*body)};
}

// ---- the channel -----------------------------------------------------------------------

struct PageChannel::State {
    // Weak, so a channel held by a long-running job does not keep the app alive.
    std::weak_ptr<AppState> app;
    std::string label;
    std::optional<uint64_t> document;
    uint32_t callback = 0;
    std::shared_ptr<ChannelDataIpcQueue> queue;
    std::atomic<uint64_t> next_index{0};

    // Runs on whichever thread lets go of the state last; evaluate moves the script to the main
    // thread if needed. After messages 0, 1 and 2 the end marker carries 3.
    ~State() {
        // The end marker carries the number of messages sent; a failure has no one to
        // report to.
        (void)evaluate(app, label, document, channel_end_script(callback, next_index.load()));
    }
};

PageChannel::PageChannel(const WebviewRef& webview, uint32_t callback_id,
                         std::shared_ptr<ChannelDataIpcQueue> queue)
    : m_state(std::make_shared<State>()) {
    m_state->app = webview.app.internals().weak_from_this();
    m_state->label = webview.label;
    // Fixed at creation: later sends are compared with this document, not with whatever the web
    // view shows by then.
    m_state->document = webview.document;
    m_state->callback = callback_id;
    m_state->queue = std::move(queue);
}

uint32_t PageChannel::id() const {
    return m_state->callback;
}

const std::string& PageChannel::webview_label() const {
    return m_state->label;
}

Result<void> PageChannel::send(const nlohmann::json& value) const {
    // Compact output. Invalid UTF-8 is replaced with U+FFFD; the default handler would throw
    // instead.
    return send_body(JsonText{value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

Result<void> PageChannel::send_raw(std::string bytes) const {
    return send_body(RawBytes{std::move(bytes)});
}

Result<void> PageChannel::send_body(ReplyBody body) const {
    const State& s = *m_state;
    // Gives concurrent sends distinct numbers. Their scripts may be queued in a different order,
    // and the index in each script tells the order in which numbers were taken.
    uint64_t index = m_state->next_index.fetch_add(1);
    std::string script;
    // JSON and bytes have separate limits, and a body of exactly the limit is already parked.
    if (auto* text = std::get_if<JsonText>(&body); text && text->text.size() < kChannelJsonParkSize) {
        script = channel_json_script(s.callback, index, text->text);
    } else if (auto* raw = std::get_if<RawBytes>(&body); raw && raw->bytes.size() < kChannelBytesParkSize) {
        script = channel_bytes_script(s.callback, index, raw->bytes);
    } else {
        // Nothing is parked for a document that can no longer fetch it.
        if (auto app = s.app.lock();
            !app || !webview_table(AppHandle(app))
                         .is_current(WebviewRef{AppHandle(app), s.label, s.label, s.document}))
            return make_error(std::string(kWebviewGone));
        // Parked before the script is queued, so the body is there when the page asks for it. The
        // label ties it to this web view.
        uint32_t data_id = s.queue->park(s.label, std::move(body));
        script = channel_fetch_script(s.callback, index, data_id);
    }
    return evaluate(s.app, s.label, s.document, std::move(script));
}

// ---- arguments -------------------------------------------------------------------------

Result<PageChannel> channel_from_reference(const Invoke& invoke, std::string_view reference) {
    uint32_t id = TRY(parse_channel_reference(reference));
    auto queue = invoke.app().state<ChannelDataIpcQueue>();
    // The queue must be registered as managed state before a command takes a channel; otherwise
    // the command gets this error and no channel is made.
    if (!queue)
        return make_error("channel data queue not managed");
    return PageChannel(invoke.webview, id, std::move(queue));
}

Result<PageChannel> channel_arg(const Invoke& invoke, std::string_view key) {
    auto reference = TRY(arg<std::string>(invoke, key));
    auto channel = channel_from_reference(invoke, reference);
    // Reference errors are bare texts, so the key and command are added here. Errors from reading
    // the argument already carry them and pass through as they are.
    if (!channel)
        return std::unexpected(invalid_args(key, invoke.command, channel.error().message));
    return channel;
}

Result<std::optional<PageChannel>> optional_channel_arg(const Invoke& invoke, std::string_view key) {
    auto reference = TRY(optional_arg<std::string>(invoke, key));
    // Only an absent or null argument counts as no channel; a malformed reference is still an
    // error.
    if (!reference)
        return std::optional<PageChannel>();
    auto channel = channel_from_reference(invoke, *reference);
    if (!channel)
        return std::unexpected(invalid_args(key, invoke.command, channel.error().message));
    return std::optional<PageChannel>(std::move(*channel));
}

} // namespace orvane::ipc
