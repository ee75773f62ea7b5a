#include "platform/gtk/gtk_menu.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/display_kind.h"
#include "platform/gtk/guard.h"
#include "platform/whole_pixels.h"

#include <map>
#include <memory>
#include <string>

namespace orvane::platform::gtk {

namespace {

// What an item reports when activated. The callback runs from an idle source, once the
// menu has closed, so it may replace the very widgets that emitted the signal.
struct Activation {
    // Shared by all items of a menu and by pending idle sources, so the callback lives on when the
    // menu is destroyed before the source runs.
    std::shared_ptr<MenuActivated> callback;
    std::string id;
};

void free_activation(gpointer data) {
    delete static_cast<Activation*>(data);
}

gboolean run_activation(gpointer data) {
    guard("menu activate", [&] {
        auto* activation = static_cast<Activation*>(data);
        // Calling an empty std::function would throw.
        if (*activation->callback)
            (*activation->callback)(activation->id);
    });
    return G_SOURCE_REMOVE;
}

void on_item_activate(GtkMenuItem*, gpointer data) {
    guard("menu item", [&] {
        auto* activation = static_cast<Activation*>(data);
        // The source gets its own copy, as the item and its Activation may be gone by the time it
        // runs. GLib frees the copy through free_activation once the source is removed.
        g_idle_add_full(G_PRIORITY_DEFAULT, run_activation, new Activation(*activation), free_activation);
    });
}

// Maps the shell's key names to GDK key values: "Enter" is looked up as "Return", "F5" under its
// own name, and "A" as the letter a. A name that fits no case gives 0, and build_item then sets no
// accelerator.
guint keyval_of(const std::string& key) {
    static const std::map<std::string, std::string, std::less<>> kNamed{
        {"Space", "space"},         {"Enter", "Return"},       {"Tab", "Tab"},
        {"Backspace", "BackSpace"}, {"Delete", "Delete"},      {"Escape", "Escape"},
        {"Insert", "Insert"},       {"Home", "Home"},          {"End", "End"},
        {"PageUp", "Page_Up"},      {"PageDown", "Page_Down"}, {"Up", "Up"},
        {"Down", "Down"},           {"Left", "Left"},          {"Right", "Right"},
    };
    if (auto it = kNamed.find(key); it != kNamed.end())
        return gdk_keyval_from_name(it->second.c_str());
    // The length check leaves the plain letter "F" to the single-character case below.
    if (key.size() > 1 && key[0] == 'F')
        return gdk_keyval_from_name(key.c_str());
    // Lower case because Shift travels in the modifier mask, not in the key value.
    if (key.size() == 1)
        return gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
    return 0;
}

GdkModifierType modifiers_of(uint32_t modifiers) {
    // Control and Primary share one bit here, so Primary with Shift gives the control and shift
    // masks.
    int mask = 0;
    if (modifiers & (modifier::Control | modifier::Primary))
        mask |= GDK_CONTROL_MASK;
    if (modifiers & modifier::Shift)
        mask |= GDK_SHIFT_MASK;
    if (modifiers & modifier::Alt)
        mask |= GDK_MOD1_MASK;
    if (modifiers & modifier::Super)
        mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

// An item's label with its icon before it; the accel label shows the item's accelerator.
void fill_item(GtkWidget* item, const MenuEntry& entry) {
    GtkWidget* label = gtk_accel_label_new(entry.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    GtkWidget* image = nullptr;
    // An icon that cannot be converted leaves `image` null and the item gets its label alone;
    // icon_name is not tried in that case.
    if (entry.icon) {
        if (auto pixbuf = to_pixbuf(*entry.icon)) {
            const int size = 16;
            GObjectPtr<GdkPixbuf> scaled =
                adopt_object(gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
            // The image widget holds its own reference, so both pixbufs may be released here. If
            // scaling fails, the icon is used at its full size.
            image = gtk_image_new_from_pixbuf(scaled ? scaled.get() : pixbuf.get());
        }
    } else if (entry.icon_name) {
        image = gtk_image_new_from_icon_name(entry.icon_name->c_str(), GTK_ICON_SIZE_MENU);
    }
    if (!image) {
        gtk_container_add(GTK_CONTAINER(item), label);
        return;
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    // Packed last; build_item counts on the label being the last child of the box.
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
}

void fill_shell(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                const std::shared_ptr<MenuActivated>& callback, GtkAccelGroup* accels);

GtkWidget* build_item(const MenuEntry& entry, const std::shared_ptr<MenuActivated>& callback,
                      GtkAccelGroup* accels) {
    if (entry.kind == MenuEntryKind::Separator)
        return gtk_separator_menu_item_new();
    GtkWidget* item = nullptr;
    if (entry.kind == MenuEntryKind::Check) {
        item = gtk_check_menu_item_new();
        // Done before the "activate" handler is connected, because setting the state emits that
        // signal and would report a choice nobody made.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    } else {
        item = gtk_menu_item_new();
    }
    fill_item(item, entry);
    gtk_widget_set_sensitive(item, entry.enabled);
    // A submenu item returns early: opening it is not reported, and an accelerator set on it is
    // not used. Its children get the same callback and accelerator group.
    if (entry.kind == MenuEntryKind::Submenu) {
        GtkWidget* menu = gtk_menu_new();
        if (accels)
            gtk_menu_set_accel_group(GTK_MENU(menu), accels);
        fill_shell(GTK_MENU_SHELL(menu), entry.children, callback, accels);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        return item;
    }
    if (entry.accelerator) {
        const guint keyval = keyval_of(entry.accelerator->key);
        const GdkModifierType mods = modifiers_of(entry.accelerator->modifiers);
        // With a group, as in the menu bar, the shortcut works and is shown in the label.
        if (keyval && accels) {
            gtk_widget_add_accelerator(item, "activate", accels, keyval, mods, GTK_ACCEL_VISIBLE);
        } else if (keyval) {
            // A popup binds nothing; it only shows the combination.
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
            // With an icon the item's child is a box, and the accel label is its last child. The
            // list returned by GTK is a copy to be freed; the widgets in it are not.
            if (GTK_IS_BOX(child)) {
                GList* children = gtk_container_get_children(GTK_CONTAINER(child));
                child = GTK_WIDGET(g_list_last(children)->data);
                g_list_free(children);
            }
            if (GTK_IS_ACCEL_LABEL(child))
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), keyval, mods);
        }
    }
    // The Activation belongs to the connection: GLib calls the lambda when the handler goes away,
    // at the latest with the item.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_item_activate), new Activation{callback, entry.id},
        [](gpointer data, GClosure*) { free_activation(data); }, GConnectFlags(0));
    return item;
}

void fill_shell(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                const std::shared_ptr<MenuActivated>& callback, GtkAccelGroup* accels) {
    for (const auto& entry : entries)
        gtk_menu_shell_append(shell, build_item(entry, callback, accels));
}

} // namespace

WindowMenus::WindowMenus(GtkWindow* window, GtkBox* box, GtkWidget* content)
    : m_window(window), m_box(box), m_content(content) {}

WindowMenus::~WindowMenus() {
    // After detach the window pointer is null and there is nothing here to destroy.
    if (m_window) {
        remove_popup();
        remove_bar();
    }
}

// Forgets the widgets without destroying them, and drops this object's reference to the
// accelerator group. Later calls then return early or find nothing to act on.
void WindowMenus::detach() {
    m_window = nullptr;
    m_box = nullptr;
    m_content = nullptr;
    m_bar = nullptr;
    m_popup = nullptr;
    m_accels.reset();
}

void WindowMenus::remove_bar() {
    if (m_bar) {
        gtk_widget_destroy(m_bar);
        m_bar = nullptr;
    }
    // Left on the window, the old group would keep the removed bar's shortcuts working.
    if (m_accels && m_window) {
        gtk_window_remove_accel_group(m_window, m_accels.get());
        m_accels.reset();
    }
}

void WindowMenus::remove_popup() {
    if (m_popup) {
        gtk_menu_popdown(GTK_MENU(m_popup));
        gtk_widget_destroy(m_popup);
        m_popup = nullptr;
    }
}

void WindowMenus::set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate) {
    if (!m_window)
        return;
    remove_bar();
    // No value means no bar; an empty list still builds a bar, one without items.
    if (!submenus)
        return;
    m_accels = adopt_object(gtk_accel_group_new());
    gtk_window_add_accel_group(m_window, m_accels.get());
    auto callback = std::make_shared<MenuActivated>(std::move(on_activate));
    m_bar = gtk_menu_bar_new();
    fill_shell(GTK_MENU_SHELL(m_bar), *submenus, callback, m_accels.get());
    // Shown whole before it joins the box, so that it maps with its items at once.
    gtk_widget_show_all(m_bar);
    gtk_box_pack_start(m_box, m_bar, FALSE, FALSE, 0);
    // pack_start puts the bar after the children already there, so it is moved to the top.
    gtk_box_reorder_child(m_box, m_bar, 0);
}

void WindowMenus::popup(std::vector<MenuEntry> entries, std::optional<LogicalPosition> position,
                        MenuActivated on_activate) {
    if (!m_window)
        return;
    remove_popup();
    auto callback = std::make_shared<MenuActivated>(std::move(on_activate));
    m_popup = gtk_menu_new();
    fill_shell(GTK_MENU_SHELL(m_popup), entries, callback, nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(m_popup), GTK_WIDGET(m_window), nullptr);
    gtk_widget_show_all(m_popup);

    GdkWindow* area = gtk_widget_get_window(m_content);
    if (!area)
        return;
    GdkRectangle rect{0, 0, 1, 1};
    if (position) {
        // Without a window of its own the content draws in the toplevel's, offset by its
        // allocation.
        GtkAllocation allocation;
        gtk_widget_get_allocation(m_content, &allocation);
        if (gtk_widget_get_has_window(m_content))
            allocation.x = allocation.y = 0;
        rect.x = allocation.x + whole_pixels(position->x);
        rect.y = allocation.y + whole_pixels(position->y);
    } else {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(area));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer)
            gdk_window_get_device_position(area, pointer, &rect.x, &rect.y, nullptr);
    }
    // GTK on Wayland shows a popup for an input event, and the compositor grants its grab
    // for the seat's last press; a page's call comes with no event, so one is made for the
    // pointer. Without a pointer there is nothing to take the menu's grab.
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> trigger(nullptr, &gdk_event_free);
    if (!places_windows(gdk_window_get_display(area)) && !gtk_get_current_event_device()) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(area));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) {
            remove_popup();
            return;
        }
        GdkEvent* made = gdk_event_new(GDK_BUTTON_PRESS);
        made->button.window = GDK_WINDOW(g_object_ref(area));
        made->button.time = GDK_CURRENT_TIME;
        made->button.button = GDK_BUTTON_PRIMARY;
        gdk_event_set_device(made, pointer);
        trigger.reset(made);
    }
    gtk_menu_popup_at_rect(GTK_MENU(m_popup), area, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger.get());
}

int WindowMenus::bar_height() const {
    if (!m_bar)
        return 0;
    // What it asks for: right after it joins the box its allocation is not made yet.
    int height = 0;
    // The last argument receives the natural height; the minimum is not asked for.
    gtk_widget_get_preferred_height(m_bar, nullptr, &height);
    return height;
}

// The popup is destroyed, whereas the bar stays and only closes the menus open from it.
void WindowMenus::close() {
    remove_popup();
    if (m_bar)
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(m_bar));
}

} // namespace orvane::platform::gtk
