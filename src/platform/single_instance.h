#pragma once

// One running instance of the application per desktop session. A second launch hands
// the URLs it was started with to the running instance, which receives them as the
// desktop's request to open URLs (`LoopHandlers::on_open_urls`), then asks it to come
// forward (`LoopHandlers::on_activate`), and ends. On macOS the
// system does this itself; the GTK backend uses GApplication on the session bus.

#include <string>
#include <vector>

namespace orvane::platform {

enum class InstanceRole { Primary, Secondary };

class SingleInstance {
  public:
    virtual ~SingleInstance() = default;

    // Main thread, once, before `Platform::run`. Claims the session's instance of the
    // application `app_id`:
    //   - the first process becomes Primary; `urls` (when there are any) and every batch
    //     a later launch hands over each reach `on_open_urls` as one call once the loop
    //     runs, in the order given;
    //   - a later process hands `urls` to the Primary and becomes Secondary: it should
    //     end without opening a window.
    // Without a session to claim in, the process is Primary on its own. The claim ends
    // with the loop, so a relaunched process can take it over.
    virtual InstanceRole claim(const std::string& app_id, const std::vector<std::string>& urls) = 0;
};

} // namespace orvane::platform
