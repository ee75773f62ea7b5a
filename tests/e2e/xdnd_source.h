#pragma once

// A drag source speaking XDND (version 5) from an X connection of its own, so tests can
// drag files onto a window as a file manager would. Used from a worker thread while the
// loop under test runs on the main thread.

#include <functional>
#include <memory>
#include <string>

namespace orvane::e2e {

class XdndSource {
  public:
    // `uri_list`: the "text/uri-list" payload the drag carries.
    explicit XdndSource(std::string uri_list);
    ~XdndSource();

    // Each answers "" on success, else what went wrong.
    std::string open();
    // Moves the drag to a screen position (physical pixels) and waits for the target's
    // status; the first move enters the XDND-aware window under the position.
    std::string move(int x, int y);
    // Drops and waits for the target to finish.
    std::string drop();
    void leave();
    // Answers the target's data requests until `condition` holds (checked between X events).
    std::string serve_until(const std::function<bool()>& condition);

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane::e2e
