/*
 * Runs each file drag through a small state machine kept in m_drag, driven by four GTK drag
 * signals and one idle source. The first motion asks for the URI list; when the data arrives, the
 * handler's answer to Enter gives the drag to the shell or to the page. Later motions, leaves and
 * drops act on that phase. WebKit is kept out either by returning TRUE or by stopping the signal's
 * emission, depending on the signal. A finished drag ends in reset, which readies the state for
 * the next one.
 */
#include "platform/gtk/file_drop_target.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/guard.h"

namespace orvane::platform::gtk {

namespace {

GdkAtom uri_list_atom() {
    return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
    // The list belongs to the drag context and must not be freed. Atoms are interned, so comparing
    // them by value is enough.
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom())
            return true;
    }
    return false;
}

} // namespace

// `this` is the user data of all four connections, and detach finds them by it. Detach before
// attaching again, or the old connections stay alongside the new ones.
void FileDropTarget::attach(GtkWidget* view, bool enabled, Handler handler) {
    m_view = view;
    m_enabled = enabled;
    m_handler = std::move(handler);
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(&FileDropTarget::on_drag_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(&FileDropTarget::on_drag_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(&FileDropTarget::on_drag_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(&FileDropTarget::on_drag_data_received), this);
}

void FileDropTarget::detach() {
    // Comes first because it removes the idle source that holds this object's address; on a second
    // call there is nothing left to remove.
    reset();
    if (m_view)
        g_signal_handlers_disconnect_by_data(m_view, this);
    m_view = nullptr;
}

bool FileDropTarget::emit(const DragDropEvent& event) {
    if (!m_handler)
        return false;
    return guard_or("a drag-and-drop handler", false, [&] { return m_handler(event); });
}

PhysicalPosition FileDropTarget::position_at(int x, int y) const {
    // GTK gives logical widget coordinates: (10, 20) at scale 2 is reported as (20, 40).
    const double scale = m_view ? gtk_widget_get_scale_factor(m_view) : 1.0;
    return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

void FileDropTarget::reset() {
    if (m_drag.leave_source)
        g_source_remove(m_drag.leave_source);
    // Only a drag in this phase still has data on its way. Its context is kept merely to be
    // compared when that data comes, since the state that would recognise it is wiped below.
    if (m_drag.phase == DragPhase::Requesting)
        m_abandoned_drag = m_drag.context;
    m_drag = DragState{};
}

// Used when a new drag starts before the idle callback of the last one has run, so that the
// handler gets the old drag's Leave ahead of the new drag's Enter.
void FileDropTarget::flush_pending_leave() {
    if (!m_drag.leave_source)
        return;
    g_source_remove(m_drag.leave_source);
    m_drag.leave_source = 0;
    // Read before reset wipes the phase. Shell and Page are reached only after Enter was sent, so
    // a drag that never entered reports no Leave.
    const bool entered = m_drag.phase == DragPhase::Shell || m_drag.phase == DragPhase::Page;
    reset();
    if (entered)
        emit(drag_event::Leave{});
}

// Returning TRUE claims the motion and ends the emission before WebKit's handler; FALSE lets
// WebKit see it.
gboolean FileDropTarget::on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time,
                                        gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    return guard_or("drag-motion", FALSE, [&]() -> gboolean {
        if (!target->m_view || !target->m_enabled || !offers_uri_list(context))
            return FALSE;
        DragState& drag = target->m_drag;
        const PhysicalPosition position = target->position_at(x, y);
        // A different context means a new drag. The flush reports a Leave still waiting, and the
        // reset then clears a previous drag that had none waiting. `drag` stays valid throughout,
        // as reset assigns to m_drag in place.
        if (drag.context != context) {
            target->flush_pending_leave();
            target->reset();
            if (target->m_abandoned_drag == context)
                target->m_abandoned_drag = nullptr; // an old address reused by a new drag
            // The context and phase are set before the request, because on_drag_data_received
            // takes data only for a drag that is Requesting with this same context.
            drag.context = context;
            drag.phase = DragPhase::Requesting;
            drag.position = position;
            gtk_drag_get_data(widget, context, uri_list_atom(), time);
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            return TRUE;
        }
        if (drag.leave_source) {
            // Back over the view before the leave was reported: the same drag goes on.
            g_source_remove(drag.leave_source);
            drag.leave_source = 0;
        }
        drag.position = position;
        switch (drag.phase) {
        // Until the paths are known the source is told a copy is possible, and WebKit is held
        // back.
        case DragPhase::Requesting:
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            return TRUE;
        case DragPhase::Shell:
            target->emit(drag_event::Over{position});
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            return TRUE;
        // The shell's handler still follows the drag, but the status reply is left to WebKit.
        case DragPhase::Page:
            target->emit(drag_event::Over{position});
            return FALSE;
        case DragPhase::Ignored:
        case DragPhase::None:
            break;
        }
        return FALSE;
    });
}

// Sorts the incoming data by who asked for it: an abandoned drag's reply is swallowed, the reply
// to our own request is used, and anything else passes on to WebKit.
void FileDropTarget::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, int, int,
                                           GtkSelectionData* data, guint, guint, gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    guard("drag-data-received", [&] {
        DragState& drag = target->m_drag;
        if (!target->m_view || gtk_selection_data_get_target(data) != uri_list_atom())
            return;
        // Checked before the phase, since m_drag may by now be empty or describe another drag.
        if (context == target->m_abandoned_drag) {
            target->m_abandoned_drag = nullptr;
            g_signal_stop_emission_by_name(widget, "drag-data-received");
            return;
        }
        if (drag.phase != DragPhase::Requesting || drag.context != context)
            return; // WebKit asked for this data
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        const guchar* raw = gtk_selection_data_get_data(data);
        const int length = gtk_selection_data_get_length(data);
        // GTK gives a negative length when the transfer failed; that is treated as an empty list.
        drag.paths =
            paths_from_uri_list(raw && length > 0 ? std::string_view(reinterpret_cast<const char*>(raw),
                                                                     static_cast<size_t>(length))
                                                  : std::string_view());
        if (drag.paths.empty()) {
            drag.phase = DragPhase::Ignored;
            // The drop was already accepted with TRUE, so it has to be finished here, as failed.
            if (drag.drop_pending) {
                gtk_drag_finish(context, FALSE, FALSE, drag.drop_time);
                target->reset();
            }
            return;
        }
        // Enter carries the latest position seen while waiting. Its answer settles the phase for
        // the rest of the drag.
        const bool handled = target->emit(drag_event::Enter{drag.paths, drag.position});
        drag.phase = handled ? DragPhase::Shell : DragPhase::Page;
        // The user let go before the paths came, so Drop follows Enter at once. The third argument
        // of gtk_drag_finish is FALSE so that the source does not delete its files, and the time
        // is that of the drop signal.
        if (drag.drop_pending) {
            const bool dropped = target->emit(drag_event::Drop{drag.paths, drag.position});
            gtk_drag_finish(context, dropped, FALSE, drag.drop_time);
            target->reset();
        }
    });
}

void FileDropTarget::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    guard("drag-leave", [&] {
        DragState& drag = target->m_drag;
        if (!target->m_view || drag.context != context)
            return;
        // In these phases WebKit has not been shown the drag, so it must not get its end either.
        // In Page it does.
        if (drag.phase == DragPhase::Requesting || drag.phase == DragPhase::Shell)
            g_signal_stop_emission_by_name(widget, "drag-leave");
        // GTK also sends drag-leave just before drag-drop; the leave is reported from
        // the loop only when no drop followed.
        if (!drag.leave_source)
            drag.leave_source = g_idle_add(&FileDropTarget::on_pending_leave, target);
    });
}

gboolean FileDropTarget::on_pending_leave(gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    guard("drag leave", [&] {
        // Cleared before reset, which would otherwise remove the source that is running now; the
        // return value removes it.
        target->m_drag.leave_source = 0;
        const bool entered =
            target->m_drag.phase == DragPhase::Shell || target->m_drag.phase == DragPhase::Page;
        // For a drag still Requesting, this also marks the context as abandoned.
        target->reset();
        if (entered)
            target->emit(drag_event::Leave{});
    });
    return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drag_drop(GtkWidget*, GdkDragContext* context, int x, int y, guint time,
                                      gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    return guard_or("drag-drop", FALSE, [&]() -> gboolean {
        DragState& drag = target->m_drag;
        if (!target->m_view || drag.context != context)
            return FALSE;
        // WebKit has had this drag's motions since the paths proved empty, so it gets the drop
        // too.
        if (drag.phase == DragPhase::Ignored) {
            target->reset();
            return FALSE;
        }
        // This drop explains the leave that came just before it, so no Leave is reported.
        if (drag.leave_source) {
            g_source_remove(drag.leave_source);
            drag.leave_source = 0;
        }
        drag.position = target->position_at(x, y);
        if (drag.phase == DragPhase::Requesting) {
            drag.drop_pending = true; // finished when the paths arrive
            drag.drop_time = time;
            return TRUE;
        }
        // Saved because reset clears it, while the choice below still needs it.
        const DragPhase phase = drag.phase;
        const bool handled = target->emit(drag_event::Drop{drag.paths, drag.position});
        target->reset();
        // The handler may change its mind at the drop. A Page drag it now takes is finished here
        // as a success; a Shell drag it now declines is finished as a failure and still kept from
        // WebKit.
        if (phase == DragPhase::Page && !handled)
            return FALSE; // WebKit has the drag and takes the drop
        gtk_drag_finish(context, handled, FALSE, time);
        return TRUE;
    });
}

} // namespace orvane::platform::gtk
