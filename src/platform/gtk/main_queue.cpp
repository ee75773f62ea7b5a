#include "platform/gtk/main_queue.h"

#include "platform/gtk/guard.h"

#include <memory>
#include <vector>

namespace orvane::platform::gtk {

struct MainQueue::Item {
    std::shared_ptr<MainQueue> queue;
    Task task;
    guint id = 0;
};

std::shared_ptr<MainQueue> MainQueue::create() {
    return std::shared_ptr<MainQueue>(new MainQueue(std::this_thread::get_id()));
}

bool MainQueue::post(Task task) {
    auto item = std::make_unique<Item>(Item{shared_from_this(), std::move(task), 0});
    {
        std::lock_guard lock(m_mutex);
        if (!m_closed) {
            // Same-priority idle sources run in the order they were attached, which keeps
            // the posting order. The id is recorded under the lock so `dispatch`, which
            // takes the lock first, always finds it.
            Item* raw = item.release();
            raw->id = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::dispatch, raw, &MainQueue::destroy);
            m_pending.insert(raw->id);
            return true;
        }
    }
    // Destroyed outside the lock: a task's destructor may post again.
    item.reset();
    return false;
}

gboolean MainQueue::dispatch(gpointer data) {
    auto* item = static_cast<Item*>(data);
    if (item->queue->m_held)
        return G_SOURCE_CONTINUE; // the loop is ending; the task waits for the next run
    {
        std::lock_guard lock(item->queue->m_mutex);
        item->queue->m_pending.erase(item->id);
    }
    if (item->task)
        guard("a posted task", [&] { item->task(); });
    return G_SOURCE_REMOVE;
}

void MainQueue::destroy(gpointer data) {
    delete static_cast<Item*>(data);
}

void MainQueue::close() {
    std::vector<guint> pending;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        pending.assign(m_pending.begin(), m_pending.end());
        m_pending.clear();
    }
    // Removing a source calls its destroy notify, which frees the task unrun.
    for (guint id : pending)
        g_source_remove(id);
}

} // namespace orvane::platform::gtk
