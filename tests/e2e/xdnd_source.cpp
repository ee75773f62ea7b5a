/*
 * Plays the source side of an X11 drag: it owns the drag selection, sends the protocol's client
 * messages to one target window and hands over the URI list when asked. `open` must succeed first;
 * the first `move` then picks the target and enters it, later moves report positions to that same
 * target, and `drop` or `leave` ends the drag. While waiting for a reply or a condition, the code
 * keeps answering data requests on the same connection, since the target may need the data before
 * it can go on.
 */
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <poll.h>

namespace orvane::e2e {

namespace {

// Travels in the top byte of the second XdndEnter value: 5 << 24 is 0x05000000.
constexpr long kXdndVersion = 5;
// Limits each wait as a whole; events that arrive meanwhile do not extend it.
constexpr auto kReplyLimit = std::chrono::seconds(10);

} // namespace

// Holds everything that needs Xlib, so the header's users do not get its types and macros.
class XdndSource::Impl {
  public:
    explicit Impl(std::string uri_list) : m_payload(std::move(uri_list)) {}
    // Also runs when `open` failed or was never called, hence the null checks. The window must go
    // before the connection it belongs to.
    ~Impl() {
        if (m_display) {
            if (m_window)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    std::string open() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return "cannot open the display";
        m_root = DefaultRootWindow(m_display);
        // Never mapped: it only gives the source an identity as selection owner and as sender of
        // the messages.
        m_window = XCreateSimpleWindow(m_display, m_root, 0, 0, 1, 1, 0, 0, 0);
        for (auto& [atom, name] : {std::pair{&m_aware, "XdndAware"},
                                   {&m_enter, "XdndEnter"},
                                   {&m_position, "XdndPosition"},
                                   {&m_status, "XdndStatus"},
                                   {&m_leave, "XdndLeave"},
                                   {&m_drop, "XdndDrop"},
                                   {&m_finished, "XdndFinished"},
                                   {&m_selection, "XdndSelection"},
                                   {&m_copy, "XdndActionCopy"},
                                   {&m_uri_list, "text/uri-list"}})
            *atom = XInternAtom(m_display, name, False);
        // The target fetches the data by asking the owner of this selection, which reaches this
        // connection as a SelectionRequest.
        XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
        // Waits until the server has processed the requests, so the ownership is in place before a
        // drag can start.
        XSync(m_display, False);
        return {};
    }

    std::string drop() {
        send(m_drop, {static_cast<long>(m_window), 0, CurrentTime, 0, 0});
        return wait_for(m_finished, "XdndFinished");
    }

    // Waits for no answer, as the protocol has none for this message. Forgetting the target makes
    // the next `move` search again and send a new XdndEnter.
    void leave() {
        send(m_leave, {static_cast<long>(m_window), 0, 0, 0, 0});
        XSync(m_display, False);
        m_target = 0;
    }

  private:
    // The topmost XDND-aware top-level window containing the point.
    ::Window target_at(int x, int y) {
        ::Window root_return = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        // The server lists children from bottom to top, so the loop below walks backwards to meet
        // the topmost first.
        if (!XQueryTree(m_display, m_root, &root_return, &parent, &children, &count))
            return 0;
        // The test comes before the decrement, so three children are visited as 2, 1, 0 and an
        // empty list is skipped without the unsigned index being used after it wraps.
        for (unsigned i = count; i-- > 0 && !found;) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            // Positions are relative to the root, the parent of these windows, so they compare
            // directly with screen coordinates. The far edges are excluded: a window at x 100 with
            // width 50 covers 100 to 149.
            if (x < attributes.x || y < attributes.y || x >= attributes.x + attributes.width ||
                y >= attributes.y + attributes.height)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Only the property's presence counts. The call also succeeds for a missing property
            // but then reports the type None; such a window is passed over and the search goes on
            // below it.
            if (XGetWindowProperty(m_display, children[i], m_aware, 0, 1, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                type != None)
                found = children[i];
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

  public:
    std::string move(int x, int y) {
        if (!m_target) {
            m_target = target_at(x, y);
            if (!m_target)
                return "no XDND-aware window at the first position";
            // With the lowest bit of the second value clear, the offered types are the ones listed
            // in the message itself, here just the URI list.
            send(m_enter,
                 {static_cast<long>(m_window), kXdndVersion << 24, static_cast<long>(m_uri_list), 0, 0});
        }
        // Packs x into the high and y into the low 16 bits: (100, 50) becomes 6553650. The mask
        // keeps the sign bits of a negative y out of x.
        send(m_position, {static_cast<long>(m_window), 0, (static_cast<long>(x) << 16) | (y & 0xffff),
                          CurrentTime, static_cast<long>(m_copy)});
        return wait_for(m_status, "XdndStatus");
    }

  private:
    // Takes at most five values, the size of a format 32 message; those not given stay zero.
    void send(Atom type, std::initializer_list<long> values) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = m_display;
        event.xclient.window = m_target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (long value : values)
            event.xclient.data.l[i++] = value;
        XSendEvent(m_display, m_target, False, NoEventMask, &event);
        XFlush(m_display);
    }

  public:
    std::string serve_until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kReplyLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return {};
            // Asked before polling, because Xlib may already have read events into its own queue,
            // where the socket no longer shows them.
            if (!XPending(m_display)) {
                pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
                // The short timeout gets the condition checked again even when no event arrives.
                poll(&ready, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest)
                answer(event.xselectionrequest);
        }
        return "the condition never held";
    }

  private:
    // Serves data requests until the target sends `reply`.
    std::string wait_for(Atom reply, const char* name) {
        const auto deadline = std::chrono::steady_clock::now() + kReplyLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!XPending(m_display)) {
                pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
                poll(&ready, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            // Data requests are served during the wait as well; otherwise a target that reads the
            // data before replying would wait for this side while this side waits for it.
            if (event.type == SelectionRequest)
                answer(event.xselectionrequest);
            else if (event.type == ClientMessage && event.xclient.message_type == reply)
                return {};
        }
        return std::string("no ") + name + " from the target";
    }

    // Stores the data on the requestor's window first and notifies it afterwards, since the
    // notification tells it to read. A request for another type leaves the property None, which
    // means refusal.
    void answer(const XSelectionRequestEvent& request) {
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = m_display;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.time = request.time;
        notify.xselection.property = None;
        if (request.target == m_uri_list) {
            // A requestor may leave the property out; the target atom then serves as its name.
            const Atom property = request.property != None ? request.property : request.target;
            XChangeProperty(m_display, request.requestor, property, m_uri_list, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_payload.data()),
                            static_cast<int>(m_payload.size()));
            notify.xselection.property = property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &notify);
        XFlush(m_display);
    }

    std::string m_payload;
    ::Display* m_display = nullptr;
    ::Window m_root = 0;
    ::Window m_window = 0;
    ::Window m_target = 0;
    Atom m_aware = 0, m_enter = 0, m_position = 0, m_status = 0, m_leave = 0, m_drop = 0, m_finished = 0,
         m_selection = 0, m_copy = 0, m_uri_list = 0;
};

XdndSource::XdndSource(std::string uri_list) : m_impl(std::make_unique<Impl>(std::move(uri_list))) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
XdndSource::~XdndSource() = default;
std::string XdndSource::open() {
    return m_impl->open();
}
std::string XdndSource::move(int x, int y) {
    return m_impl->move(x, y);
}
std::string XdndSource::drop() {
    return m_impl->drop();
}
void XdndSource::leave() {
    m_impl->leave();
}
std::string XdndSource::serve_until(const std::function<bool()>& condition) {
    return m_impl->serve_until(condition);
}

} // namespace orvane::e2e
