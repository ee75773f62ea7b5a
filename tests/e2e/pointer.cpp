/*
 * Feeds synthetic pointer motion and primary-button events to the X server. A successful open()
 * has to come first, because it makes the connection that the other methods share; while there is
 * none, they return without doing anything. Each input method ends in XSync, which flushes the
 * request and waits until the server has processed it.
 */
#include "pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvane::e2e {

struct Pointer::Impl {
    ::Display* display = nullptr;
};

Pointer::Pointer() : m_impl(std::make_unique<Impl>()) {}

Pointer::~Pointer() {
    if (m_impl->display)
        XCloseDisplay(m_impl->display);
}

std::string Pointer::open() {
    if (!m_impl->display)
        m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display)
        return "cannot open the display";
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(m_impl->display, &event_base, &error_base, &major, &minor))
        return "the display has no XTest extension";
    return "";
}

void Pointer::move_to(int x, int y) {
    if (!m_impl->display)
        return;
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(m_impl->display, -1, x, y, CurrentTime);
    XSync(m_impl->display, False);
}

void Pointer::press() {
    if (!m_impl->display)
        return;
    XTestFakeButtonEvent(m_impl->display, Button1, True, CurrentTime);
    XSync(m_impl->display, False);
}

void Pointer::release() {
    if (!m_impl->display)
        return;
    XTestFakeButtonEvent(m_impl->display, Button1, False, CurrentTime);
    XSync(m_impl->display, False);
}

} // namespace orvane::e2e
