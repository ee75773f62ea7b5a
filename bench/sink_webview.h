#pragma once

// A web view that only counts what it is given. The headless one keeps every script,
// which would turn a throughput benchmark into one of memory growth.

#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace orvane::bench {

class SinkWebView final : public platform::WebView {
  public:
    std::string url() const override { return {}; }
    void load_url(const std::string&) override {}
    void reload() override {}
    void evaluate_script(const std::string& script) override {
        m_bytes += script.size();
        benchmark::DoNotOptimize(script.data());
    }
    void focus() override {}
    void set_zoom(double) override {}

  private:
    size_t m_bytes = 0;
};

} // namespace orvane::bench
