#pragma once

// The mouse of a person at the private X server: real pointer input through the XTest
// extension, on a display connection of its own, so the window system routes it and
// grabs apply as they would to a hand on the mouse. Main thread of the test only.

#include <memory>
#include <string>

namespace orvane::e2e {

class Pointer {
  public:
    Pointer();
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // "" when the display and its XTest extension answer, else what is missing.
    std::string open();

    // Screen positions in physical pixels. Each returns once the server has taken the input.
    void move_to(int x, int y);
    void press();   // the primary button
    void release(); // the primary button

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane::e2e
