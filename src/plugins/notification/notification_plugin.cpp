#include "plugins/notification/notification_plugin.h"

#include "app/app_handle.h"
#include "ipc/args.h"
#include "plugins/notification/notification_data.h"
#include "support/js_literal.h"
#include "support/raw_template.h"
#include "support/uuid.h"

namespace orvane::embedded {
extern const std::string_view notification_js;
} // namespace orvane::embedded

namespace orvane::plugins {

namespace {

using nlohmann::json;

// What is posted for a page's record: its title, else the product name; its body, or
// nothing; its sound, if any. The identifier is made by the delivery task.
platform::SystemNotification system_notification(const notification::NotificationData& data,
                                                 const Context& context) {
    platform::SystemNotification n;
    n.title = data.title.value_or(context.product_name);
    n.body = data.body.value_or("");
    n.sound = data.sound;
    return n;
}

bool notify(ipc::Invoke& invoke) {
    auto options = ipc::arg<json>(invoke, "options");
    if (!options) {
        invoke.resolver.reject(options.error());
        return true;
    }
    auto data = notification::read_notification_data(*options);
    if (!data) {
        invoke.resolver.reject(ipc::invalid_args("options", invoke.command, data.error().message));
        return true;
    }
    const AppHandle& app = invoke.app();
    auto& center = app.platform().notification_center();
    // The desktop is asked on a worker: its daemon may be slow or missing. A missing one
    // refuses the call; otherwise the page has its answer before the notification is
    // posted, and what happens to it then is not reported.
    app.spawn([&center, identifier = app.config().identifier,
               notification = system_notification(*data, app.config()),
               resolver = invoke.resolver]() mutable {
        center.register_identity(identifier);
        if (auto available = center.check_available(); !available) {
            resolver.reject(available.error());
            return;
        }
        resolver.resolve(nullptr);
        auto id = uuid_v4();
        if (!id)
            return;
        notification.identifier = std::move(*id);
        (void)center.post(notification);
    });
    return true;
}

bool run_command(ipc::Invoke& invoke) {
    if (invoke.command == "notify")
        return notify(invoke);
    if (invoke.command == "request_permission") {
        invoke.resolver.resolve("granted");
        return true;
    }
    if (invoke.command == "is_permission_granted") {
        invoke.resolver.resolve(true);
        return true;
    }
    return false;
}

// The script asks the shell for the permission at start-up unless its platform flag is
// set; this platform leaves it off.
std::string notification_script() {
    return replace_all(script_file_text(embedded::notification_js), "__TEMPLATE_windows__", "false");
}

} // namespace

std::shared_ptr<Plugin> notification_plugin() {
    return PluginBuilder("notification")
        .js_init_script(notification_script())
        .invoke_handler(run_command)
        .build();
}

} // namespace orvane::plugins
