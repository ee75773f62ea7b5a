// The standard About panel: a GtkAboutDialog over the window, not modal, one at a time.

#include "platform/gtk/conversions.h"
#include "platform/gtk/gtk_window.h"

namespace orvane::platform::gtk {

namespace {

// Null makes the dialog leave the field out, where an empty string would count as a value.
void set_if_given(GtkAboutDialog* dialog, void (*set)(GtkAboutDialog*, const gchar*),
                  const std::string& value) {
    set(dialog, value.empty() ? nullptr : value.c_str());
}

} // namespace

void GtkWindowImpl::show_about_panel(const AboutPanel& about) {
    if (!m_window)
        return;
    // Made anew each time, so nothing of an earlier request's contents stays.
    if (m_about_panel)
        gtk_widget_destroy(m_about_panel);
    {
        m_about_panel = gtk_about_dialog_new();
        gtk_window_set_transient_for(GTK_WINDOW(m_about_panel), GTK_WINDOW(m_window));
        gtk_window_set_destroy_with_parent(GTK_WINDOW(m_about_panel), TRUE);
        // Any response, the Close button's included, destroys the dialog.
        g_signal_connect(m_about_panel, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        // gtk_widget_destroyed sets m_about_panel to null however the dialog ends, through its own
        // response or along with its parent window. Without it the next request would destroy a
        // dead widget.
        g_signal_connect(m_about_panel, "destroy", G_CALLBACK(gtk_widget_destroyed), &m_about_panel);
    }
    auto* dialog = GTK_ABOUT_DIALOG(m_about_panel);
    gtk_about_dialog_set_program_name(dialog, about.name.c_str());
    std::string version = about.version;
    // With version "2.1" and short version "2" the text is "2.1 (2)". An empty version gives just
    // "2", and equal ones are shown once.
    if (!about.short_version.empty() && about.short_version != about.version)
        version = version.empty() ? about.short_version : version + " (" + about.short_version + ")";
    set_if_given(dialog, gtk_about_dialog_set_version, version);
    set_if_given(dialog, gtk_about_dialog_set_comments, about.comments);
    set_if_given(dialog, gtk_about_dialog_set_copyright, about.copyright);
    set_if_given(dialog, gtk_about_dialog_set_license, about.license);
    set_if_given(dialog, gtk_about_dialog_set_website, about.website);
    set_if_given(dialog, gtk_about_dialog_set_website_label, about.website_label);
    // GTK expects a null-terminated array. The pointers borrow from `about`, which is enough
    // because the dialog copies the strings during the call.
    std::vector<const gchar*> authors;
    for (const auto& author : about.authors)
        authors.push_back(author.c_str());
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(dialog, about.authors.empty() ? nullptr : authors.data());
    // The credits are free text; GTK lists them as a section of their own.
    if (!about.credits.empty()) {
        // This list is null-terminated as well; the whole text goes in as a single entry.
        const gchar* credits[] = {about.credits.c_str(), nullptr};
        gtk_about_dialog_add_credit_section(dialog, "Credits", credits);
    }
    if (about.icon) {
        auto pixbuf = to_pixbuf(*about.icon);
        // The dialog takes its own reference, so the pixbuf may be released at the end of this
        // block. It is null if the image could not be converted.
        gtk_about_dialog_set_logo(dialog, pixbuf.get());
    } else {
        gtk_about_dialog_set_logo_icon_name(dialog, nullptr);
    }
    gtk_window_present(GTK_WINDOW(m_about_panel));
}

} // namespace orvane::platform::gtk
