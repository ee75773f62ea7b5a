// The standard actions of predefined items: editing in the window's web view, the
// window's own state, hiding the application, the About panel and quitting.

#include "manager/window_manager.h"
#include "plugins/menu/menu_state.h"
#include "windowing/app_visibility.h"

namespace orvane::plugins::menu {

namespace {

void edit(const AppHandle& app, const std::string& label, platform::EditingCommand command) {
    for (const auto& webview : window_table(app).webviews_of(label)) {
        if (auto* native = webview_table(app).native(webview)) {
            native->execute_editing_command(command);
            return;
        }
    }
}

void each_window(const AppHandle& app, const std::function<void(platform::Window&)>& action) {
    for (const auto& label : window_table(app).labels()) {
        if (auto* window = window_table(app).native(label))
            action(*window);
    }
}

// The item's metadata; the package information fills in a missing name and version.
platform::AboutPanel about_panel(const AppHandle& app, const std::optional<AboutMetadata>& given) {
    const auto& package = app.config().package_info;
    AboutMetadata about = given.value_or(AboutMetadata{});
    return platform::AboutPanel{about.name.value_or(package.name),
                                about.version.value_or(package.version.to_string()),
                                about.short_version.value_or(""),
                                about.authors,
                                about.comments.value_or(""),
                                about.copyright.value_or(""),
                                about.license.value_or(""),
                                about.website.value_or(""),
                                about.website_label.value_or(""),
                                about.credits.value_or(""),
                                about.icon};
}

} // namespace

void run_predefined(const AppHandle& app, const std::string& label, const MenuItem& item) {
    using platform::EditingCommand;
    auto* window = window_table(app).native(label);
    switch (item.predefined) {
    case Predefined::Undo:
        return edit(app, label, EditingCommand::Undo);
    case Predefined::Redo:
        return edit(app, label, EditingCommand::Redo);
    case Predefined::Cut:
        return edit(app, label, EditingCommand::Cut);
    case Predefined::Copy:
        return edit(app, label, EditingCommand::Copy);
    case Predefined::Paste:
        return edit(app, label, EditingCommand::Paste);
    case Predefined::SelectAll:
        return edit(app, label, EditingCommand::SelectAll);
    case Predefined::CloseWindow:
        // The close-request flow decides, as for the window's own close button.
        if (window)
            window->request_close();
        return;
    case Predefined::Minimize:
        if (window)
            window->set_minimized(true);
        return;
    case Predefined::Maximize:
        if (window)
            window->set_maximized(!window->is_maximized());
        return;
    case Predefined::Fullscreen:
        if (window)
            window->set_fullscreen(!window->is_fullscreen());
        return;
    case Predefined::Hide:
        return hide_application(app);
    case Predefined::ShowAll:
        return show_application(app);
    case Predefined::BringAllToFront:
        return each_window(app, [](platform::Window& w) { w.focus(); });
    case Predefined::Quit:
        // Ends the loop at once: `Exit` follows, with no `ExitRequested` to prevent it.
        app.platform().exit(0);
        return;
    case Predefined::About:
        if (window)
            window->show_about_panel(about_panel(app, item.about));
        return;
    case Predefined::Separator:
    case Predefined::HideOthers: // this desktop does not hide other applications
    case Predefined::Services:   // and has no services menu
        return;
    }
}

} // namespace orvane::plugins::menu
