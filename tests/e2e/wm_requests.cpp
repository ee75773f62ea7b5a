/*
 * Listens on the root window over a separate X connection and turns client messages that arrive
 * there into lines of text. `open()` has to succeed first; without a connection `seen()` returns
 * an empty list. After that `seen()` drains the event queue into `Impl::seen` and returns the
 * whole history, so a second call repeats the earlier lines.
 */
#include "wm_requests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane::e2e {

struct WindowManagerRequests::Impl {
    ::Display* display = nullptr;
    std::vector<std::string> seen;

    std::string name_of(Atom atom) {
        // `None` is 0 and names no atom; asking the server about it would raise a BadAtom error,
        // which by default ends the process.
        if (atom == None)
            return "None";
        char* name = XGetAtomName(display, atom);
        std::string out = name ? name : "?";
        if (name)
            XFree(name);
        return out;
    }

    std::string describe(const XClientMessageEvent& message) {
        const std::string type = name_of(message.message_type);
        if (type == "_NET_WM_STATE") {
            static const char* const kActions[] = {"remove", "add", "toggle"};
            const long action = message.data.l[0];
            return type + " " + (action >= 0 && action <= 2 ? kActions[action] : "?") + " " +
                   name_of(static_cast<Atom>(message.data.l[1]));
        }
        if (type == "WM_CHANGE_STATE")
            return type + (message.data.l[0] == IconicState ? " iconic" : " other");
        return type;
    }
};

WindowManagerRequests::WindowManagerRequests() : m_impl(std::make_unique<Impl>()) {}

WindowManagerRequests::~WindowManagerRequests() {
    if (m_impl->display)
        XCloseDisplay(m_impl->display);
}

std::string WindowManagerRequests::open() {
    if (!m_impl->display)
        m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display)
        return "cannot open the display";
    // Client messages for a window manager are sent to the root with this mask; selecting
    // it (without redirecting anything) lets us read them without becoming one.
    XSelectInput(m_impl->display, DefaultRootWindow(m_impl->display), SubstructureNotifyMask);
    // Waits until the server has handled the selection, so a message sent after `open()` returns
    // is not missed.
    XSync(m_impl->display, False);
    return "";
}

std::vector<std::string> WindowManagerRequests::seen() {
    if (!m_impl->display)
        return {};
    // Brings in what the server has sent so far; `False` keeps those events queued for the loop
    // below.
    XSync(m_impl->display, False);
    while (XPending(m_impl->display) > 0) {
        XEvent event;
        XNextEvent(m_impl->display, &event);
        // The mask also delivers notices of windows being created, moved or destroyed; these are
        // taken off the queue and dropped.
        if (event.type == ClientMessage)
            m_impl->seen.push_back(m_impl->describe(event.xclient));
    }
    return m_impl->seen;
}

} // namespace orvane::e2e
