#pragma once

// The whole shell inside one test process: AppBuilder on the GTK platform, the shipped
// context with window `main` pointed at a test page on http://localhost:3000 (the origin
// the shipped grant allows), extra test plugins, and a time limit.
//
//   AppHarness h({.page = "/app.html", .plugins = {my_plugin()}});
//   ASSERT_TRUE(h.ok()) << h.error();
//   h.serve("/app.html", "<!doctype html><script src='/__e2e/report.js'></script>...");
//   const int code = h.run({
//       h.page_loaded(),
//       h.evaluate("answer", "__VOSSA_INTERNALS__.invoke('plugin:notification|notify', {})"),
//   });
//   ASSERT_EQ(code, 0) << h.diagnostics();
//   EXPECT_EQ(h.result("answer"), (json{{"ok", ...}}));
//
// How a test learns what the page saw: the page reports values by name, either
//   - through `evaluate(name, expression)`: the expression's value (a Promise is awaited)
//     arrives as {"ok": value} or, when it throws or rejects, as {"error": String(e)};
//   - or by itself with `e2eReport(name, value)` from "/__e2e/report.js" (any page of any
//     harness server; also works in frames).
// Reports travel as script messages marked "__e2e_report"; the harness takes them out
// before the bridge sees them, so they never reach dispatch.
//
// A test binary whose tests use this harness binds 127.0.0.1:3000: its tests must not run
// at the same time as each other (tests/e2e/CMakeLists.txt gives them RESOURCE_LOCK
// port3000) — the e2e main also moves the process into a private network namespace when
// it can, so runs of other build trees do not collide either.
//
// Threads: `run`, the steps and the accessors of the running app are main-thread only;
// `serve`, `route`, the report accessors and the recorded traffic are thread-safe.

#include "app/app.h"
#include "app/window_config.h"
#include "harness.h"
#include "shell/app_builder.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::ipc {
class CommandAuthority;
} // namespace orvane::ipc

namespace orvane::e2e {

// The port the shipped grant allows pages to call from ("http://localhost:3000/*").
inline constexpr int kGrantedPort = 3000;

struct HttpRequest {
    std::string method;
    std::string path; // without the query
    std::string query;
    std::multimap<std::string, std::string> headers;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

using Route = std::function<HttpResponse(const HttpRequest&)>;

struct HarnessOptions {
    // What window `main` loads: a path on http://localhost:3000, or a full URL.
    std::string page = "/blank.html";
    // Plugins added to the app before it is built (a granted name such as "notification"
    // lets the page call them).
    std::vector<std::shared_ptr<Plugin>> plugins;
    // Further changes to window `main`'s entry, applied after the URL is set.
    std::function<void(WindowConfig&)> window;
    // Grant data in place of the shipped grants (for commands the shipped page may not
    // call); none keeps the shipped ones.
    std::shared_ptr<const ipc::CommandAuthority> authority;
    // GDK_SCALE for this process; only takes effect when GTK has not started in it yet
    // (`gtk_started()`), so a test that needs it skips otherwise.
    int gdk_scale = 1;
    // Serve HTTP on 127.0.0.1:3000 from the start. Off leaves the port to the test (for
    // instance for `add_server(kGrantedPort, true)`).
    bool serve_granted_port = true;
    // The whole run's limit.
    std::chrono::milliseconds limit = std::chrono::seconds(60);
    // Keep a copy of every scheme request and script message. Benchmarks turn it off
    // (only counts are kept): copying each call would be timed along with the shell.
    bool record_calls = true;
};

class AppHarness {
  public:
    // One step of a run: called on the main thread every few milliseconds until it answers
    // true, then the next step starts.
    using Step = std::function<bool()>;

    explicit AppHarness(HarnessOptions options = {});
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // False when GTK, a server or the app could not start; `error()` says why.
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // ---- pages ------------------------------------------------------------------------
    // Every harness server serves, in this order: routes added here, the files of
    // tests/e2e/pages, and "/__e2e/report.js". Thread-safe, also while running.
    void serve(const std::string& path, std::string body,
               std::string content_type = "text/html; charset=utf-8");
    void route(const std::string& path, Route route);
    // "http://localhost:3000" + path.
    std::string url(const std::string& path) const;
    // Starts another server on 127.0.0.1:`port` (0: a free port), over HTTPS with a
    // self-signed certificate for "localhost" made now when `tls`; returns its origin
    // ("http(s)://localhost:<port>"), or "" with `error()` set.
    std::string add_server(int port, bool tls = false);

    // ---- running ----------------------------------------------------------------------
    // Builds nothing new: runs the app built by the constructor (once per harness). Window
    // `main` is created at the loop's first iteration, then the steps run in order; after
    // the last one the loop is ended with 0, unless a step ended it already (e.g. by
    // closing the last window). Returns the loop's exit code, or kTimedOut when `limit`
    // passed (then `diagnostics()` names the waiting step).
    int run(std::vector<Step> steps);

    // Steps.
    // A finished page load of `label` whose URL contains `url_part`, any time in the run.
    Step page_loaded(std::string url_part = "", std::string label = "main");
    // Evaluates `expression` in `label`'s main frame once and waits for its report.
    Step evaluate(std::string name, std::string expression, std::string label = "main");
    // Evaluates `script` (a statement list; nothing is reported) once.
    Step execute(std::string script, std::string label = "main");
    // Waits for a report named `name`.
    Step wait_for(std::string name);
    // Runs `action` once.
    Step call(std::function<void()> action);
    // Waits `duration` from the step's first call.
    Step pause(std::chrono::milliseconds duration);
    // Waits until `condition` (main thread) holds, for at most `limit` from the step's
    // first call; then the run goes on either way, and the test's checks see what is there.
    Step until(std::function<bool()> condition, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // ---- what pages reported ----------------------------------------------------------
    // The last report of that name, if any.
    std::optional<nlohmann::json> report(const std::string& name) const;
    // Same, or null.
    nlohmann::json result(const std::string& name) const;
    // Every report of that name, in arrival order.
    std::vector<nlohmann::json> reports(const std::string& name) const;
    // Reports, page loads and the step that was waiting, for failure messages.
    std::string diagnostics() const;

    // ---- traffic, before the bridge ---------------------------------------------------
    struct ScriptMessage {
        std::string body;
        std::string origin_url;
    };
    // Every request on the "ipc" scheme and every script message (reports left out), as
    // they arrived at the shell's handlers.
    std::vector<platform::SchemeRequest> scheme_requests() const;
    std::vector<ScriptMessage> script_messages() const;
    // How many script messages came, recorded or not.
    size_t script_message_count() const;
    // The next `count` requests on the "ipc" scheme (preflights included) are dropped
    // unanswered, which the page sees as a network error.
    void fail_scheme_requests(int count);

    // ---- the running app (main thread) ------------------------------------------------
    AppHandle app() const;
    platform::Platform& platform() const;
    // Null when there is no such window / web view.
    platform::Window* window(const std::string& label = "main") const;
    platform::WebView* webview(const std::string& label = "main") const;
    // From now on the web views accept any TLS certificate (for the https server of
    // `add_server`; they share one data store). A test-only reach into WebKit: no shell
    // setting does this.
    void ignore_tls_errors() const;
    // From now on the web views see the engine's stand-in camera and microphone, so a
    // page's `getUserMedia` reaches the shell's permission decision on a machine without
    // devices. A test-only reach into WebKit, as above.
    void use_mock_capture_devices() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_error;
};

// A page that reports its own messages: `<script src="/__e2e/report.js"></script>` then
// `e2eReport(name, value)`. Exposed for tests that build pages by string.
inline constexpr const char* kReportScriptTag = "<script src=\"/__e2e/report.js\"></script>";

} // namespace orvane::e2e
