/*
 * Minimizes the windows on screen as a group and later restores that same group. Hiding records
 * the labels it minimized in a set managed by the application; showing walks the set and then
 * empties it, so a window that was already minimized before hiding is not restored by it. Bringing
 * forward shows first, then picks one window to focus.
 */
#include "windowing/app_visibility.h"

#include "manager/window_manager.h"

#include <set>
#include <string>

namespace orvane {

namespace {

// The windows the last hide minimized; managed state of the application.
struct HiddenWindows {
    std::set<std::string> labels;
};

// Created on first use, so showing without an earlier hide finds an empty set and changes nothing.
std::shared_ptr<HiddenWindows> hidden_windows(const AppHandle& app) {
    auto hidden = app.state<HiddenWindows>();
    if (!hidden) {
        hidden = std::make_shared<HiddenWindows>();
        app.manage(hidden);
    }
    return hidden;
}

} // namespace

void hide_application(const AppHandle& app) {
    auto hidden = hidden_windows(app);
    for (const auto& label : window_table(app).labels()) {
        auto* window = window_table(app).native(label);
        if (window && window->is_visible() && !window->is_minimized()) {
            window->set_minimized(true);
            hidden->labels.insert(label);
        }
    }
}

void show_application(const AppHandle& app) {
    auto hidden = hidden_windows(app);
    for (const auto& label : hidden->labels) {
        // A window closed since the hide has no native object any more and is skipped.
        if (auto* window = window_table(app).native(label))
            window->set_minimized(false);
    }
    hidden->labels.clear();
}

void bring_application_forward(const AppHandle& app) {
    show_application(app);
    auto& windows = window_table(app);
    platform::Window* front = windows.native("main");
    if (!front || !front->is_visible()) {
        front = nullptr;
        for (const auto& label : windows.labels()) {
            auto* window = windows.native(label);
            if (window && window->is_visible()) {
                front = window;
                break;
            }
        }
    }
    if (!front)
        return;
    if (front->is_minimized())
        front->set_minimized(false);
    front->focus();
}

} // namespace orvane
