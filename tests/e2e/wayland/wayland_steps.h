#pragma once

// Steps of the Wayland tests that find the shell's window in the compositor's space, which
// a Wayland client is never told.

#include "app_harness.h"

#include "platform/platform.h"

#include <string>
#include <vector>

namespace orvane::e2e {

// Steps that find the page's origin in the global space with the test seat's pointer,
// probing at `probe` (global, logical pixels, a point over the page); the last sets
// `origin`. Report names begin with `name`.
std::vector<AppHarness::Step> locate_page(AppHarness& h, const std::string& name,
                                          platform::PhysicalPosition probe,
                                          platform::PhysicalPosition& origin);

// The centre of the output: the compositor places a window of the configured size so
// that it always covers it (see Options in compositor.h).
platform::PhysicalPosition output_centre();

} // namespace orvane::e2e
