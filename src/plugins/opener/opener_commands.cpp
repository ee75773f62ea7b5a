/*
 * Carries out the opener's commands by reading the arguments first and leaving the slow part to a
 * worker. The two open commands share open_target and differ in the argument key and the check
 * they pass in; the launch happens after that check succeeds. Revealing items takes no scope and
 * goes to the file manager instead. Errors found while reading reject the call at once, later ones
 * travel back through the copied resolver, and in both cases the handler reports the call as
 * handled.
 */
#include "plugins/opener/opener_commands.h"

#include "app/app_handle.h"
#include "ipc/args.h"
#include "support/os_error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace orvane::plugins::opener {

namespace {

using ipc::arg;
using ipc::Invoke;
using ipc::optional_arg;

// "inAppBrowser" names no application: the default handler opens the target.
Result<std::optional<std::string>> application_arg(const Invoke& invoke) {
    // A failure to read the argument fails the test below and is returned unchanged, while a
    // missing one comes back as an empty optional.
    auto with = optional_arg<std::string>(invoke, "with");
    if (with && *with && **with == "inAppBrowser")
        return std::optional<std::string>();
    return with;
}

// Joins the command's own entries with the plugin-wide ones. Because the deny lists are joined
// too, a global deny can refuse a target that the command's own entries allow.
Result<Scope> scope_of(const Invoke& invoke) {
    auto scope = TRY(ipc::command_scope<ScopeEntry>(invoke, read_scope_entry));
    auto global = TRY(ipc::global_scope<ScopeEntry>(invoke, read_scope_entry));
    scope.allow.insert(scope.allow.end(), global.allow.begin(), global.allow.end());
    scope.deny.insert(scope.deny.end(), global.deny.begin(), global.deny.end());
    return scope;
}

Result<void> launch(platform::Launcher& launcher, const std::string& target,
                    const std::optional<std::string>& application) {
    return application ? launcher.open_with(target, *application) : launcher.open(target);
}

// Runs `work` on a worker and answers the page with null or its error.
template <typename Work>
bool answer_from_worker(Invoke& invoke, Work work) {
    // The worker owns the work and a copy of the resolver, since invoke may be gone by the time it
    // runs. The true returned below means the call was taken, not that it succeeded.
    invoke.app().spawn(
        [work = std::move(work), resolver = invoke.resolver]() mutable { resolver.respond_with(work()); });
    return true;
}

// Returns true because a rejected call has been answered; false would tell the dispatcher that the
// command is unknown.
template <typename T>
bool refuse(Invoke& invoke, const Result<T>& failed) {
    invoke.resolver.reject(failed.error());
    return true;
}

// Reads the target under `key` and the application, then on a worker checks them against
// the scope with `check` and launches.
template <typename Check>
bool open_target(Invoke& invoke, std::string_view key, Check check) {
    auto target = arg<std::string>(invoke, key);
    if (!target)
        return refuse(invoke, target);
    auto application = application_arg(invoke);
    if (!application)
        return refuse(invoke, application);
    auto scope = scope_of(invoke);
    if (!scope)
        return refuse(invoke, scope);
    auto& launcher = invoke.app().platform().launcher();
    // Target, application and scope are moved or copied into the task, but the launcher is held by
    // reference and must outlive it.
    return answer_from_worker(invoke,
                              [&launcher, target = *target, application = *application,
                               scope = std::move(*scope), check]() -> Result<void> {
                                  TRY_VOID(check(scope, target, application));
                                  return launch(launcher, target, application);
                              });
}

bool open_url(Invoke& invoke) {
    return open_target(
        invoke, "url",
        [](const Scope& scope, const std::string& url, const std::optional<std::string>& application) {
            return check_url(scope, url, application);
        });
}

bool open_path(Invoke& invoke, const OpenerSettings& settings) {
    // Holds its own copy of the settings, so the check on the worker does not reach back into
    // invoke or settings.
    PathCheckOptions options{invoke.app().config().identifier, settings.leading_dot};
    return open_target(invoke, "path",
                       [options](const Scope& scope, const std::string& path,
                                 const std::optional<std::string>& application) {
                           return check_path(scope, path, application, options);
                       });
}

bool reveal_item_in_dir(Invoke& invoke) {
    auto paths = arg<std::vector<std::string>>(invoke, "paths");
    if (!paths)
        return refuse(invoke, paths);
    auto& files = invoke.app().platform().file_manager();
    return answer_from_worker(invoke, [&files, paths = *paths]() -> Result<void> {
        // Every path must exist before anything is shown.
        std::vector<std::string> urls;
        // The first path that cannot be resolved ends the task with the system's error text, and
        // nothing is revealed even if earlier paths were fine. What is shown is the resolved
        // location, with symbolic links followed.
        for (const auto& path : paths) {
            char real[PATH_MAX];
            if (!::realpath(path.c_str(), real))
                return make_error(os_error_text(errno));
            urls.push_back(platform::file_url_of(real));
        }
        return files.reveal(urls);
    });
}

} // namespace

bool run_opener_command(Invoke& invoke, const OpenerSettings& settings) {
    if (invoke.command == "open_url")
        return open_url(invoke);
    if (invoke.command == "open_path")
        return open_path(invoke, settings);
    if (invoke.command == "reveal_item_in_dir")
        return reveal_item_in_dir(invoke);
    return false;
}

} // namespace orvane::plugins::opener
