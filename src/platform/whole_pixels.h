#pragma once

// Logical pixels as the whole numbers a desktop toolkit takes. Positions and sizes reach
// the backends from the page, which may send any number; the toolkits work in ints (and
// X11 in 16 bits), where a value out of range is undefined. Pure; any thread.

namespace orvane::platform {

// The largest distance from the origin a backend is handed, either way: far past any
// screen, far inside an int.
inline constexpr double kMaxWholePixels = 1 << 24;

// `logical` rounded to the nearest whole pixel within ±kMaxWholePixels; not a number is 0.
int whole_pixels(double logical);

} // namespace orvane::platform
