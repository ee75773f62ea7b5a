#pragma once

// A web view's drop target for file drags, standing in front of WebKit's own. Its handlers
// run before WebKit's class handlers: a file drag is held back from WebKit until the shell's
// handler has seen the paths; when the shell takes the drag, WebKit never sees it, so the
// page gets no files. Main thread only.

#include "platform/platform.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::platform::gtk {

class FileDropTarget {
  public:
    // Answers true when the shell takes the drag, false to leave it to the page.
    using Handler = std::function<bool(const DragDropEvent&)>;

    FileDropTarget() = default;
    ~FileDropTarget() { detach(); }

    // Signal handlers and an idle source hold its address.
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    // Starts watching drags over `view`, which must outlive the target or be detached from
    // it first. With `enabled` false, every drag is WebKit's. An empty `handler` declines
    // every drag.
    void attach(GtkWidget* view, bool enabled, Handler handler);
    // Forgets the drag in progress and stops watching; the view is going away. Safe to
    // call again.
    void detach();

  private:
    // A drag of files over the view. Paths arrive asynchronously after the first motion;
    // until then the drag is `Requesting`. `Shell` means the shell took the drag (the page
    // sees none of it); `Page` means the handler declined and WebKit gets later events;
    // `Ignored` is a URI list without local files, left to WebKit without events.
    enum class DragPhase { None, Requesting, Shell, Page, Ignored };
    struct DragState {
        GdkDragContext* context = nullptr; // identity only; valid while the drag lasts
        DragPhase phase = DragPhase::None;
        std::vector<std::string> paths;
        PhysicalPosition position;
        bool drop_pending = false;
        guint drop_time = 0;
        guint leave_source = 0;
    };

    bool emit(const DragDropEvent& event);
    PhysicalPosition position_at(int x, int y) const;
    void reset();
    void flush_pending_leave();

    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
    static void on_drag_data_received(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*,
                                      guint info, guint time, gpointer self);
    static gboolean on_pending_leave(gpointer self);

    GtkWidget* m_view = nullptr; // not owned; null when detached
    bool m_enabled = true;
    Handler m_handler;
    DragState m_drag;
    // A drag that ended before its paths arrived: the late data is the shell's, not WebKit's.
    GdkDragContext* m_abandoned_drag = nullptr;
};

} // namespace orvane::platform::gtk
