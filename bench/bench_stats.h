#pragma once

// What the benchmarks share: timing one run, the median of a few rounds, and the record of
// what went wrong, so that a plain bench program exits non-zero instead of printing a
// figure made of failed rounds.

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::bench {

// Seconds `run` took; none when it reports failure.
inline std::optional<double> seconds(const std::function<bool()>& run) {
    auto start = std::chrono::steady_clock::now();
    if (!run())
        return std::nullopt;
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

// Everything a bench program found wrong: a failed or wrong round, a missing tool or
// figure, a figure that misses its goal. Each is printed to standard error when noted.
class Problems {
  public:
    explicit Problems(const char* bench) : m_bench(bench) {}

    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
        va_list args;
        va_start(args, format);
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::fprintf(stderr, "%s: %s\n", m_bench, text);
        ++m_count;
    }
    int count() const { return m_count; }
    int exit_code() const { return m_count ? 1 : 0; }

  private:
    const char* m_bench;
    int m_count = 0;
};

// The timed rounds of one figure. A round that fails is noted and kept out of the figure.
struct Rounds {
    std::string name;
    std::vector<double> values;
    size_t tries = 0;

    // Keeps one round's time; none is a failed round. False when it failed.
    bool record(Problems& problems, std::optional<double> taken) {
        ++tries;
        if (!taken) {
            problems.add("%s: round %zu failed", name.c_str(), tries);
            return false;
        }
        values.push_back(*taken);
        return true;
    }
    // Times `run`, which checks its own result; false when it failed.
    bool time(Problems& problems, const std::function<bool()>& run) { return record(problems, seconds(run)); }
    // The median; none (noted) when no round succeeded.
    std::optional<double> figure(Problems& problems) const {
        if (values.empty()) {
            problems.add("%s: no round succeeded, no figure", name.c_str());
            return std::nullopt;
        }
        return median(values);
    }
    // "0.081 0.079 0.080": every round, for the spread.
    std::string each(double scale = 1, const char* format = "%.3f") const {
        std::string text;
        for (double v : values) {
            char cell[32];
            std::snprintf(cell, sizeof cell, format, v * scale);
            text += (text.empty() ? "" : " ") + std::string(cell);
        }
        return text;
    }
};

// Whether `name` runs from PATH.
inline bool tool_exists(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace orvane::bench
