#pragma once

// A web view is mapped (put on screen) only once its first page commits.
//
// WebKitGTK asked to draw a view whose page has not committed yet waits on the main
// thread, for up to half a second, for the web process's first frame, while the web
// process may be waiting on the main thread for the navigation's policy decision: every
// other launch of the shell froze that long before its page was even requested, and held
// a second window-sized frame buffer (5 MB at 1440x920) at its peak. Until the commit the
// view would show nothing but its background, so nothing is lost.
//
// Only mapping is held back: the widget keeps its visibility (what `is_visible` reports
// and `set_visible` changes), its size and its focus.

#include <webkit2/webkit2.h>

namespace orvane::platform::gtk {

// Holds `view` off screen until its load commits or ends (a failed load maps it with its
// error page). Call before the load starts.
void hold_until_first_commit(WebKitWebView* view);

// Puts a held view on screen now: a navigation that was refused, a web process that
// ended. Does nothing for a view that is not held.
void release_first_commit_hold(WebKitWebView* view);

} // namespace orvane::platform::gtk
