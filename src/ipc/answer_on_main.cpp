/*
 * Runs command work on the main thread and answers through copies of the app handle and resolver,
 * since a posted run may outlive `invoke`.
 */
#include "ipc/answer_on_main.h"

#include "app/app_handle.h"

namespace orvane::ipc {

void answer_on_main(const Invoke& invoke, std::function<Result<nlohmann::json>(const AppHandle&)> work) {
    auto run = [app = invoke.app(), work = std::move(work), resolver = invoke.resolver] {
        resolver.respond_with(work(app));
    };
    if (invoke.app().is_main_thread())
        run();
    else
        invoke.app().post_to_main(std::move(run));
}

} // namespace orvane::ipc
