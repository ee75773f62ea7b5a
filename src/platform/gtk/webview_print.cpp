#include "platform/gtk/webview_print.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/guard.h"

#include <gtk/gtkunixprint.h>

namespace orvane::platform::gtk {

namespace {

constexpr const char* kOperationKey = "orvane-print-operation";

void on_response(GtkDialog* dialog, gint response, gpointer) {
    guard("print dialog response", [&] {
        auto* operation =
            static_cast<WebKitPrintOperation*>(g_object_get_data(G_OBJECT(dialog), kOperationKey));
        if (response == GTK_RESPONSE_OK && operation) {
            GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
            auto settings = adopt_object(gtk_print_unix_dialog_get_settings(chooser));
            webkit_print_operation_set_print_settings(operation, settings.get());
            webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(chooser));
            webkit_print_operation_print(operation);
        }
    });
    // The operation goes with the dialog; a started print job keeps what it needs.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

} // namespace

// WebKit's own webkit_print_operation_run_dialog runs the dialog in a nested loop and
// returns only when it closes; inside a task of the shell's main queue that would hold
// every later task (and so every answer to every page) for as long as the dialog is open.
void open_print_dialog(WebKitWebView* view) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
    GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        chooser,
        static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                          GTK_PRINT_CAPABILITY_GENERATE_PS | GTK_PRINT_CAPABILITY_COPIES |
                                          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                          GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP));
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_object_set_data_full(G_OBJECT(dialog), kOperationKey, webkit_print_operation_new(view), g_object_unref);
    g_signal_connect(dialog, "response", G_CALLBACK(&on_response), nullptr);
    gtk_widget_show(dialog);
}

} // namespace orvane::platform::gtk
