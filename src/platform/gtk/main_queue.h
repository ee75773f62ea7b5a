#pragma once

// The one thread-safe door into the GTK main loop. Every task becomes an idle source on
// the default main context; the source's destroy notify frees the task, so a task whose
// source is removed before it runs (the queue closed) is still destroyed.

#include "platform/platform.h"

#include <glib.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace orvane::platform::gtk {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
  public:
    // Main thread: the calling thread becomes the queue's main thread.
    static std::shared_ptr<MainQueue> create();

    // Thread-safe. Runs `task` on the main thread in posting order. Answers false, and
    // destroys the task on the calling thread, when the queue is closed.
    bool post(Task task);

    // Thread-safe.
    bool is_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

    // Main thread. While held, tasks stay queued instead of running: `exit` holds the
    // queue so that nothing runs after the current task in the loop's last iteration.
    void hold(bool held) { m_held = held; }

    // Main thread. Drops every task not yet run; later posts are refused.
    void close();

  private:
    struct Item;
    explicit MainQueue(std::thread::id main_thread) : m_main_thread(main_thread) {}
    static gboolean dispatch(gpointer data);
    static void destroy(gpointer data);

    const std::thread::id m_main_thread;
    std::mutex m_mutex;
    bool m_closed = false;
    bool m_held = false; // main thread only
    std::unordered_set<guint> m_pending;
};

} // namespace orvane::platform::gtk
