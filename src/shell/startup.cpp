#include "shell/startup.h"

#include "app/context_thread.h"
#include "app/launch_info.h"
#include "app/opened_urls.h"
#include "ipc/authority.h"
#include "shell/app_builder.h"
#include "shell/plugin_order.h"
#include "support/fatal.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace orvane {

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void run_shell(const PlatformFactory& make_platform, RunCallback on_event) {
    AppBuilder builder;
    for (auto& plugin : service_plugins())
        builder.plugin(std::move(plugin));

    auto context = create_context_on_thread([] { return make_context(); });

    // The grant tables need no display: they are read while the platform opens one.
    auto authority =
        std::async(std::launch::async | std::launch::deferred, [] { return ipc::shipped_authority(); });
    auto platform = make_platform();
    auto shipped = authority.get();
    if (!platform)
        fatal("error while running Orvane: " + platform.error().message);
    // Tables that failed are read again by the build, which reports it.
    if (shipped)
        builder.authority(std::move(*shipped));
    // The arguments that are URLs are the links this launch was asked to open ("orvane
    // orvane:…"); others are no links. When the application already runs, the links go to
    // it and this process ends.
    const auto urls = launch_links(launch_arguments());
    if ((*platform)->single_instance().claim(context->identifier, urls) == platform::InstanceRole::Secondary)
        std::exit(0);
    auto app = builder.build(**platform, context);
    if (!app)
        fatal("error while running Orvane: " + app.error().message);
    if (!on_event)
        on_event = [](const AppHandle&, const RunEvent&) {};
    app->run(std::move(on_event));
}

} // namespace orvane
