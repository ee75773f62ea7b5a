/*
 * Filters out NaN, then clamps before rounding, so lround and the int cast stay in range.
 */
#include "platform/whole_pixels.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform {

int whole_pixels(double logical) {
    if (std::isnan(logical))
        return 0;
    return static_cast<int>(std::lround(std::clamp(logical, -kMaxWholePixels, kMaxWholePixels)));
}

} // namespace orvane::platform
