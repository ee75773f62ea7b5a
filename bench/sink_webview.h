#pragma once

// A web view that only counts what it is given, and keeps the last script (so a benchmark
// can check its answers). The headless one keeps every script, which would turn a
// throughput benchmark into one of memory growth.

#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace orvane::bench {

class SinkWebView final : public platform::WebView {
  public:
    std::string url() const override { return {}; }
    void load_url(const std::string&) override {}
    void reload() override {}
    void evaluate_script(const std::string& script) override {
        m_bytes += script.size();
        ++m_scripts;
        m_last = script;
        if (m_on_script)
            m_on_script(script);
        benchmark::DoNotOptimize(script.data());
    }
    // How many scripts it was given, and a look at each (a bench checks what arrived).
    size_t scripts() const { return m_scripts; }
    const std::string& last_script() const { return m_last; }
    void on_script(std::function<void(const std::string&)> look) { m_on_script = std::move(look); }
    void focus() override {}
    void set_zoom(double) override {}
    platform::PhysicalRect bounds() const override { return {}; }
    void set_position(platform::LogicalPosition) override {}
    void set_size(platform::LogicalSize) override {}
    void set_auto_resize(bool) override {}
    bool is_visible() const override { return true; }
    void set_visible(bool) override {}
    void set_background_color(std::optional<platform::Rgba>) override {}
    void clear_browsing_data(std::function<void(Result<void>)> done) override { done({}); }
    void print() override {}
    Result<void> reparent(platform::Window&) override { return {}; }
    void execute_editing_command(platform::EditingCommand) override {}

  private:
    size_t m_bytes = 0;
    size_t m_scripts = 0;
    std::function<void(const std::string&)> m_on_script;
    std::string m_last;
};

} // namespace orvane::bench
