/*
 * Stores who listens for what and picks the listeners of an emission. Page listeners sit in nested
 * maps, web view label to event name to entries, and are only looked up here; the caller evaluates
 * the scripts. In-shell handlers sit in one list and are called from here, outside the lock, so
 * changes made during an emission go through a pending queue.
 */
#include "event/registry.h"

#include <algorithm>

namespace orvane::event {

bool Audience::includes(const EventTarget& listener) const {
    switch (m_kind) {
    case Kind::Everyone:
        return true;
    case Kind::Target:
        return reaches(m_target, listener);
    case Kind::Window:
        return reaches_window(m_window, listener);
    }
    return false;
}

void Listeners::add_page_listener(const std::string& webview, const std::string& event, EventId id,
                                  EventTarget target) {
    std::lock_guard lock(m_page_mutex);
    m_pages[webview][event].push_back({id, std::move(target)});
}

void Listeners::remove_page_listener(std::string_view event, EventId id) {
    std::lock_guard lock(m_page_mutex);
    for (auto& [webview, by_event] : m_pages) {
        auto set = by_event.find(event);
        if (set == by_event.end())
            continue;
        // The caller does not say which web view owns the id, so all of them are searched. An
        // empty set has to go, because deliveries reports a web view for merely having a set, and
        // it would keep receiving scripts.
        std::erase_if(set->second, [id](const PageEntry& e) { return e.id == id; });
        if (set->second.empty())
            by_event.erase(set);
    }
}

void Listeners::forget_webview(std::string_view webview) {
    std::lock_guard lock(m_page_mutex);
    if (auto it = m_pages.find(webview); it != m_pages.end())
        m_pages.erase(it);
}

std::vector<Delivery> Listeners::deliveries(std::string_view event, const std::vector<std::string>& webviews,
                                            const Audience& audience) const {
    std::vector<Delivery> out;
    std::lock_guard lock(m_page_mutex);
    for (const auto& webview : webviews) {
        auto page = m_pages.find(webview);
        if (page == m_pages.end())
            continue;
        auto set = page->second.find(event);
        if (set == page->second.end())
            continue;
        // Added before the audience is checked, so a web view whose listeners are all left out
        // still yields an entry. With ids 4 and 7 stored and only 7 included, the result is [7];
        // with neither included it is an empty list.
        Delivery& d = out.emplace_back(Delivery{webview, {}});
        d.ids.reserve(set->second.size());
        for (const auto& entry : set->second) {
            if (audience.includes(entry.target))
                d.ids.push_back(entry.id);
        }
    }
    return out;
}

bool Listeners::any_page_listener(std::string_view event,
                                  const std::function<bool(const EventTarget&)>& accept) const {
    std::lock_guard lock(m_page_mutex);
    for (const auto& [webview, by_event] : m_pages) {
        auto set = by_event.find(event);
        if (set == by_event.end())
            continue;
        for (const auto& entry : set->second) {
            // The callback runs under the page lock, which is not recursive, so it must not call
            // the page listener functions of this object.
            if (accept(entry.target))
                return true;
        }
    }
    return false;
}

std::map<std::string, std::vector<std::pair<EventId, EventTarget>>, std::less<>>
Listeners::page_listeners_of(std::string_view webview) const {
    std::map<std::string, std::vector<std::pair<EventId, EventTarget>>, std::less<>> out;
    std::lock_guard lock(m_page_mutex);
    auto page = m_pages.find(webview);
    if (page == m_pages.end())
        return out;
    for (const auto& [event, entries] : page->second) {
        auto& list = out[event];
        for (const auto& entry : entries)
            list.emplace_back(entry.id, entry.target);
    }
    return out;
}

// The caller must hold m_handler_mutex. Removing an id that is not in the list changes nothing.
void Listeners::apply_locked(PendingChange change) {
    if (change.add) {
        m_handlers.push_back(std::move(change.handler));
        return;
    }
    std::erase_if(m_handlers, [&](const ShellHandler& h) { return h.id == change.handler.id; });
}

EventId Listeners::add_handler(std::string event, EventTarget target, Handler handler) {
    EventId id = next_event_id();
    PendingChange change{
        true, {id, std::move(event), std::move(target), std::make_shared<const Handler>(std::move(handler))}};
    std::lock_guard lock(m_handler_mutex);
    // The id is returned at once even when the handler itself is still waiting in the queue.
    if (m_emitting > 0)
        m_pending.push_back(std::move(change));
    else
        apply_locked(std::move(change));
    return id;
}

void Listeners::remove_handler(EventId id) {
    PendingChange change{false, {id, {}, {}, nullptr}};
    std::lock_guard lock(m_handler_mutex);
    if (m_emitting > 0)
        m_pending.push_back(std::move(change));
    else
        apply_locked(std::move(change));
}

void Listeners::run_handlers(std::string_view event, const std::string& payload, const Audience& audience) {
    std::vector<std::pair<EventId, std::shared_ptr<const Handler>>> due;
    {
        std::lock_guard lock(m_handler_mutex);
        for (auto& change : m_pending)
            apply_locked(std::move(change));
        m_pending.clear();
        // Works on a snapshot: a handler removed by an earlier one of the same emission still
        // runs, and the shared pointer keeps its function alive until then.
        for (const auto& h : m_handlers) {
            if (h.event == event && audience.includes(h.target))
                due.emplace_back(h.id, h.run);
        }
        if (due.empty())
            return;
        // A count rather than a flag, because a handler may itself emit. The nested call raises it
        // from 1 to 2 and applies the pending changes at its start, so a handler registered just
        // before can already run in it. The early return above comes before the increment and
        // needs no matching decrement.
        ++m_emitting;
    }
    // Leaves the emitting state even when a handler throws.
    struct Done {
        Listeners& self;
        ~Done() {
            std::lock_guard lock(self.m_handler_mutex);
            --self.m_emitting;
        }
    } done{*this};
    Event event_record{0, payload};
    for (const auto& [id, run] : due) {
        event_record.id = id;
        (*run)(event_record);
    }
}

} // namespace orvane::event
