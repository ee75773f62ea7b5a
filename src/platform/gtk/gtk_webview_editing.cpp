// The page's editing actions, run by WebKit on the focused element or the selection.

#include "platform/gtk/gtk_webview.h"

#include <webkit2/webkit2.h>

namespace orvane::platform::gtk {

namespace {

const char* command_name(EditingCommand command) {
    switch (command) {
    case EditingCommand::Undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case EditingCommand::Redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    case EditingCommand::Cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case EditingCommand::Copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case EditingCommand::Paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case EditingCommand::SelectAll:
        return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    }
    // Reached only by a value outside the cases above, such as an integer cast to the enum. Copy
    // is an answer that leaves the page's content unchanged.
    return WEBKIT_EDITING_COMMAND_COPY;
}

} // namespace

void GtkWebViewImpl::execute_editing_command(EditingCommand command) {
    // The name is looked up only while the widget lives; after that the command is dropped without
    // an error.
    if (m_view)
        webkit_web_view_execute_editing_command(m_view, command_name(command));
}

} // namespace orvane::platform::gtk
