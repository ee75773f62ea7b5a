// The shell as shipped, with test build settings (window `main` loads a page on
// http://localhost:23000, an origin the shipped grant knows), reporting its run events on
// standard output, one line each, so a test can follow a real process's exit sequence.

#include "app/launch_info.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/startup.h"

#include <cstdio>
#include <unistd.h>
#include <variant>

namespace {

void report(const orvane::AppHandle&, const orvane::RunEvent& event) {
    namespace run_event = orvane::run_event;
    if (std::holds_alternative<run_event::Ready>(event)) {
        std::printf("run-event Ready %d\n", static_cast<int>(::getpid()));
    } else if (const auto* request = std::get_if<run_event::ExitRequested>(&event)) {
        if (request->code)
            std::printf("run-event ExitRequested %d\n", *request->code);
        else
            std::printf("run-event ExitRequested none\n");
    } else if (std::holds_alternative<run_event::Exit>(event)) {
        std::printf("run-event Exit\n");
    } else if (const auto* opened = std::get_if<run_event::Opened>(&event)) {
        std::printf("run-event Opened %zu\n", opened->urls.size());
    } else {
        return;
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    orvane::prepare_process();
    orvane::record_launch(argc, argv);
    orvane::run_shell([] { return orvane::platform::make_gtk_platform(); }, report);
}
