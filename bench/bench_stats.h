#pragma once

// What the benchmarks share: timing one run and taking the median of a few rounds.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace orvane::bench {

// Seconds `run` took; -1 when it reports failure.
inline double seconds(const std::function<bool()>& run) {
    auto start = std::chrono::steady_clock::now();
    if (!run())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle value (the mean of the two middle ones of an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace orvane::bench
