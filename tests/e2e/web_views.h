#pragma once

// The web view widgets of every toplevel window, for tests that look at what GTK and
// WebKit hold beneath the platform interface.

#include <webkit2/webkit2.h>

#include <vector>

namespace orvane::e2e {

std::vector<WebKitWebView*> all_web_views();

} // namespace orvane::e2e
