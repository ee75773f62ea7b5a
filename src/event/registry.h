#pragma once

// The two listener registries of the shell: page listeners by web view label and event
// name, and in-shell handlers. Thread-safe: each registry has its own mutex, held only
// to look up or change entries, never while a script is evaluated or a handler runs.

#include "event/target.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::event {

// Which listeners one emission is for: everyone (an untargeted emit), those an emission
// target reaches, or the listeners of one window (window events).
class Audience {
  public:
    static Audience everyone() { return Audience(Kind::Everyone, {}, {}); }
    static Audience target(EventTarget target) {
        return target.kind == EventTarget::Kind::Any ? everyone()
                                                     : Audience(Kind::Target, std::move(target), {});
    }
    static Audience window(std::string label) { return Audience(Kind::Window, {}, std::move(label)); }

    bool includes(const EventTarget& listener) const;

  private:
    enum class Kind { Everyone, Target, Window };
    Audience(Kind kind, EventTarget target, std::string window)
        : m_kind(kind), m_target(std::move(target)), m_window(std::move(window)) {}

    Kind m_kind;
    EventTarget m_target;
    std::string m_window;
};

// What an in-shell handler receives: its registration id and the payload as JSON text.
struct Event {
    EventId id = 0;
    std::string payload;
};
using Handler = std::function<void(const Event&)>;

// One web view's share of an emission: the listener ids that should run (possibly none).
struct Delivery {
    std::string webview;
    std::vector<EventId> ids;
};

class Listeners {
  public:
    // ---- page listeners (shell side) ----
    void add_page_listener(const std::string& webview, const std::string& event, EventId id,
                           EventTarget target);
    // Removes the id from every web view's set for `event`; empty sets are dropped.
    void remove_page_listener(std::string_view event, EventId id);
    // Forgets every page listener of a web view that is gone.
    void forget_webview(std::string_view webview);
    // For each of `webviews` (in that order) that has a set for `event`, the ids `audience`
    // includes.
    std::vector<Delivery> deliveries(std::string_view event, const std::vector<std::string>& webviews,
                                     const Audience& audience) const;
    // True when some web view listens for `event` with a target that `accept` takes.
    bool any_page_listener(std::string_view event,
                           const std::function<bool(const EventTarget&)>& accept) const;
    // The page listeners of one web view, by event name (for inspection).
    std::map<std::string, std::vector<std::pair<EventId, EventTarget>>, std::less<>>
    page_listeners_of(std::string_view webview) const;

    // ---- in-shell handlers ----
    // Registers a handler under a fresh id. While an emission runs the registration waits
    // in the pending queue until the next emission starts.
    EventId add_handler(std::string event, EventTarget target, Handler handler);
    // Removes the handler (deferred like a registration while an emission runs).
    void remove_handler(EventId id);
    // Applies pending changes, then runs every handler for `event` that `audience`
    // includes, on the calling thread.
    void run_handlers(std::string_view event, const std::string& payload, const Audience& audience);

  private:
    struct PageEntry {
        EventId id;
        EventTarget target;
    };
    using ByEvent = std::map<std::string, std::vector<PageEntry>, std::less<>>;

    struct ShellHandler {
        EventId id;
        std::string event;
        EventTarget target;
        std::shared_ptr<const Handler> run;
    };
    struct PendingChange {
        bool add;
        ShellHandler handler; // for a removal only the id is set
    };
    void apply_locked(PendingChange change);

    mutable std::mutex m_page_mutex;
    std::map<std::string, ByEvent, std::less<>> m_pages;

    std::mutex m_handler_mutex;
    std::vector<ShellHandler> m_handlers;
    std::vector<PendingChange> m_pending;
    int m_emitting = 0;
};

} // namespace orvane::event
