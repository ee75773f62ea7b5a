/*
 * Turns keysym names into fake key events on an X connection of its own. `open` has to succeed
 * first; without a display the key methods return without doing anything. Each of them queues its
 * events in order, and XSync then waits until the server has processed them.
 */
#include "keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orvane::e2e {

struct Keyboard::Impl {
    ::Display* display = nullptr;

    void key(KeySym sym, bool down) {
        // XTest takes key codes, so the keysym is looked up in the current mapping; 0 means no key
        // produces it, and nothing is sent.
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code)
            XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    }
};

Keyboard::Keyboard() : m_impl(std::make_unique<Impl>()) {}

Keyboard::~Keyboard() {
    if (m_impl->display)
        XCloseDisplay(m_impl->display);
}

std::string Keyboard::open() {
    // A repeated call keeps the existing connection and only queries the extension again.
    if (!m_impl->display)
        m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display)
        return "cannot open the display";
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_impl->display, &event_base, &error_base, &major, &minor))
        return "the display has no XTest extension";
    return "";
}

void Keyboard::control_chord(const std::string& key) {
    if (!m_impl->display)
        return;
    m_impl->key(XK_Control_L, true);
    const KeySym sym = XStringToKeysym(key.c_str());
    m_impl->key(sym, true);
    m_impl->key(sym, false);
    // Control is released last, so both events of the key happen while it is held.
    m_impl->key(XK_Control_L, false);
    XSync(m_impl->display, False);
}

void Keyboard::tap(const std::string& key) {
    if (!m_impl->display)
        return;
    const KeySym sym = XStringToKeysym(key.c_str());
    m_impl->key(sym, true);
    m_impl->key(sym, false);
    XSync(m_impl->display, False);
}

void Keyboard::press(const std::string& key) {
    if (!m_impl->display)
        return;
    m_impl->key(XStringToKeysym(key.c_str()), true);
    XSync(m_impl->display, False);
}

void Keyboard::release(const std::string& key) {
    if (!m_impl->display)
        return;
    m_impl->key(XStringToKeysym(key.c_str()), false);
    XSync(m_impl->display, False);
}

} // namespace orvane::e2e
