// Process entry: prepare the process, pick the platform backend, hand over to start-up.

#include "app/launch_info.h"
#include "platform/headless/headless_platform.h"
#include "shell/startup.h"

#include <iostream>

#ifdef ORVANE_HAVE_GTK
#include "platform/gtk/gtk_platform.h"
#endif

int main(int argc, char** argv) {
    // Must come first: with one of descriptors 0 to 2 closed, the next file opened would get that
    // number and receive whatever is written to it.
    orvane::prepare_process();
    orvane::record_launch(argc, argv);
    // run_shell calls this factory only after the service plugins are added and the context
    // exists.
    orvane::run_shell([]() -> orvane::Result<std::unique_ptr<orvane::platform::Platform>> {
#ifdef ORVANE_HAVE_GTK
        return orvane::platform::make_gtk_platform();
#else
        std::cerr << "orvane: built without a window system; running on the headless platform\n";
        return std::make_unique<orvane::platform::headless::HeadlessPlatform>();
#endif
    });
}
