#pragma once

// The commands that make web views: `create_webview_window` (a new window with its web
// view, from a window entry) and `create_webview` (one more web view in a window that
// exists).
//
// `create_webview` takes
//   "windowLabel": the label of the window to add to (absent or null: the caller's
//                  window), and
//   "options":     the web view, as an object with the keys of a window entry that
//                  concern a web view — "label" (required), "url", "userAgent",
//                  "transparent", "backgroundColor", "focus", "incognito",
//                  "dragDropEnabled", "zoomHotkeysEnabled", ... — plus its place in the
//                  window's content area: "x", "y" (logical pixels, default 0),
//                  "width", "height" (logical pixels, default the entry's 800 × 600),
//                  and "autoResize" (default false: the web view keeps its place when the
//                  window is resized; true: place and size keep their proportion).
// Both answer null once the web view exists, or the creation error's text.

#include "ipc/call.h"

namespace orvane::plugins::webview {

// Answers `invoke` (now or later) and returns true when it is one of the two commands.
bool handle_creation_command(ipc::Invoke& invoke);

} // namespace orvane::plugins::webview
