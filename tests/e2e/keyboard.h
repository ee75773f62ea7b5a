#pragma once

// The keyboard of a person at the private X server: real key events through the XTest
// extension, on a display connection of its own, so the window system delivers them to
// the focused window as typing would. Main thread of the test only.

#include <memory>
#include <string>

namespace orvane::e2e {

class Keyboard {
  public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // "" when the display and its XTest extension answer, else what is missing.
    std::string open();

    // Presses and releases `key` (an X keysym name such as "c" or "Return") with Control
    // held, or alone. Returns once the server has taken the input.
    void control_chord(const std::string& key);
    void tap(const std::string& key);
    // Holds `key` down until `release` (a modifier across a click, say).
    void press(const std::string& key);
    void release(const std::string& key);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane::e2e
