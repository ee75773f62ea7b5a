#pragma once

// Channels: a command streams any number of messages to a page callback, each tagged with
// a running index, and an end marker when the command lets go of the channel.
//
// The page passes "__CHANNEL__:<callback id>" as an argument; a command turns it into a
// PageChannel with `channel_arg`. Short messages are evaluated straight into the page;
// large ones are parked in the ChannelDataIpcQueue and the page pulls them with
// "plugin:__VOSSA_CHANNEL__|fetch", so big payloads never travel inside a script.

#include "ipc/call.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::ipc {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
inline constexpr std::string_view kChannelIdHeader = "Vossa-Channel-Id";
// JSON texts of this many bytes or more are parked instead of evaluated.
inline constexpr size_t kChannelJsonParkSize = 8192;
// Byte payloads of this many bytes or more are parked instead of evaluated.
inline constexpr size_t kChannelBytesParkSize = 1024;

// "__CHANNEL__:<id>" → the page callback id. Fails with "invalid channel string" or
// "invalid channel ID".
Result<uint32_t> parse_channel_reference(std::string_view text);

// The scripts a channel evaluates in the page. Pure; `json_text` is inserted as it is.
std::string channel_json_script(uint32_t callback, uint64_t index, std::string_view json_text);
std::string channel_bytes_script(uint32_t callback, uint64_t index, std::string_view bytes);
std::string channel_fetch_script(uint32_t callback, uint64_t index, uint32_t data_id);
std::string channel_end_script(uint32_t callback, uint64_t index);

// Bodies too large for a script, parked until the page fetches them. One per app, held as
// managed state. Each body belongs to the web view it was sent to: only that web view
// can take it, and it goes when that web view is destroyed or loads another document,
// since nothing could fetch it any more. Thread-safe; the mutex is held for one insert
// or removal and never while calling the platform.
class ChannelDataIpcQueue {
  public:
    explicit ChannelDataIpcQueue(uint32_t first_data_id = 0) : m_next_data_id(first_data_id) {}

    // Stores `body` for `webview` under a fresh data id (replacing an old entry with that
    // id, which only happens once the counter has wrapped) and returns the id.
    uint32_t park(std::string webview, ReplyBody body);
    // Removes and returns the body parked for `webview` under `data_id`; each body is
    // taken once. None for an unknown id or another web view's body, which stays.
    std::optional<ReplyBody> take(std::string_view webview, uint32_t data_id);
    // Drops every body parked for `webview`.
    void drop_webview(std::string_view webview);
    size_t size() const;

  private:
    struct Parked {
        std::string webview;
        ReplyBody body;
    };
    // Wraps at 2^32.
    std::atomic<uint32_t> m_next_data_id;
    mutable std::mutex m_mutex;
    std::unordered_map<uint32_t, Parked> m_parked;
};

// The fetch command of `webview`: the body parked for it under the "Vossa-Channel-Id"
// header, taken out of the queue. Rejects "missing channel id header" or "data not found".
CallResponse fetch_channel_data(ChannelDataIpcQueue& queue, std::string_view webview,
                                const std::vector<platform::Header>& headers);

// The shell's end of one channel. Copies share the channel: one index counter, and one
// end marker, sent when the last copy is destroyed. Thread-safe: sends may come from any
// thread, concurrently; scripts are evaluated on the main thread (posted there from other
// threads, so evaluations may reach the page out of index order). The channel holds the
// app weakly: it never keeps the app alive, and does nothing once the app is gone.
class PageChannel {
  public:
    PageChannel(const WebviewRef& webview, uint32_t callback_id, std::shared_ptr<ChannelDataIpcQueue> queue);

    uint32_t id() const;
    const std::string& webview_label() const;

    // Sends `value` as JSON text.
    Result<void> send(const nlohmann::json& value) const;
    // Sends bytes; the page receives an ArrayBuffer.
    Result<void> send_raw(std::string bytes) const;
    // Sends an already serialised body (JSON text is inserted as it is, so it must be a
    // valid JSON document). Fails when the web view or the app is gone; off the main
    // thread a web view closed after the send loses the message silently.
    Result<void> send_body(ReplyBody body) const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The channel argument `key` of a call, bound to the calling web view. Failures read
// "invalid args `key` for command `cmd`: …".
Result<PageChannel> channel_arg(const Invoke& invoke, std::string_view key);
// None when the key is absent or null.
Result<std::optional<PageChannel>> optional_channel_arg(const Invoke& invoke, std::string_view key);
// A channel from a reference found elsewhere in the arguments (for example inside a
// nested payload); the failure is the bare parsing message.
Result<PageChannel> channel_from_reference(const Invoke& invoke, std::string_view reference);

} // namespace orvane::ipc
