/*
 * Builds an app on the GTK platform, serves its pages from local HTTP servers and drives its event
 * loop through a list of polled steps. The constructor goes in a fixed order: platform, page
 * server, edited context, app, then the wrappers around the app's two message handlers. During a
 * run, page reports enter through the script message wrapper and are stored by name, where the
 * steps and accessors look them up; other traffic is counted, optionally copied, and passed on to
 * the bridge. Server threads, loop callbacks and the test share the routes, reports, loads and
 * recorded traffic under one mutex.
 */
#include "app_harness.h"
#include "web_views.h"

#include "../common/self_signed_certificate.h"

#include "app/app_state.h"
#include "manager/window_manager.h"
#include "platform/gtk/gtk_platform.h"

#include <httplib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace orvane::e2e {

using nlohmann::json;
namespace pf = platform;

namespace {

// This is how `JSON.stringify` begins an object whose first key is `__e2e_report`. The report
// script and `evaluation_script` must keep that key first, because the message wrapper tests this
// exact prefix before it parses anything; a message with another key order would go on to the
// bridge.
constexpr std::string_view kReportMarker = "{\"__e2e_report\"";

// Reports go to the web view's "ipc" message handler, or through the parent frame where
// a frame has no handler; the top page forwards what its frames post.
constexpr const char* kReportScript = R"JS((function () {
  if (window.e2eReport) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const direct = handlers && handlers.ipc;
  function forward(text) {
    if (direct) direct.postMessage(text);
    else if (window.parent !== window) window.parent.postMessage(text, '*');
  }
  function report(name, value) {
    forward(JSON.stringify({ __e2e_report: name, value: value === undefined ? null : value }));
  }
  window.addEventListener('message', (event) => {
    if (typeof event.data === 'string' && event.data.startsWith('{"__e2e_report"')) forward(event.data);
  });
  Object.defineProperty(window, 'e2eReport', { value: report });
})();
)JS";

// The expression runs inside a `then` callback, so a synchronous throw turns into a rejection and
// is reported like one. The line break after it keeps a trailing `//` comment in the expression
// from swallowing the closing parentheses. `undefined` is sent as null because `JSON.stringify`
// would drop the key: `{ok: undefined}` would arrive as `{}`, while null arrives as `{"ok":null}`.
// A value that cannot be serialized, such as a cyclic object, still produces a report, so the
// waiting step ends. The name is dumped as JSON to quote and escape it.
std::string evaluation_script(const std::string& name, const std::string& expression) {
    return "(function () {\n"
           "  const send = (value) => {\n"
           "    let text;\n"
           "    try { text = JSON.stringify({ __e2e_report: " +
           json(name).dump() +
           ", value }); }\n"
           "    catch (e) { text = JSON.stringify({ __e2e_report: " +
           json(name).dump() +
           ", value: { error: 'unserializable: ' + String(e) } }); }\n"
           "    window.webkit.messageHandlers.ipc.postMessage(text);\n"
           "  };\n"
           "  const plain = (v) => (v === undefined ? null : v);\n"
           "  Promise.resolve()\n"
           "    .then(() => (" +
           expression +
           "\n))\n"
           "    .then((v) => send({ ok: plain(v) }),\n"
           "          (e) => send({ error: e instanceof Error ? String(e) : plain(e) }));\n"
           "})();";
}

// The match is on the suffix and is case-sensitive: "/logo.png" gives image/png, while "/logo.PNG"
// gets the binary default.
std::string content_type_of(const std::string& path) {
    auto ends = [&](std::string_view suffix) { return path.ends_with(suffix); };
    if (ends(".html"))
        return "text/html; charset=utf-8";
    if (ends(".js"))
        return "text/javascript; charset=utf-8";
    if (ends(".css"))
        return "text/css";
    if (ends(".json"))
        return "application/json";
    if (ends(".png"))
        return "image/png";
    return "application/octet-stream";
}

// `path` keeps its leading slash and is appended directly to the pages directory. An empty result
// means there is no such file, and the caller then tries its next source; an empty file still
// counts as found.
std::optional<std::string> read_page_file(const std::string& path) {
    // Any path containing ".." is refused, even inside a file name such as "/a..b.html".
    if (path.find("..") != std::string::npos)
        return std::nullopt;
    std::ifstream in(std::string(ORVANE_E2E_PAGES_DIR) + path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    // Copies the bytes unchanged, since the file was opened in binary mode; images pass through
    // this path too.
    out << in.rdbuf();
    return out.str();
}

} // namespace

// Lives behind a `unique_ptr`, so its address stays fixed. The server handlers, the page load
// plugin and the transport wrappers all hold pointers or references to it and rely on that.
struct AppHarness::Impl {
    HarnessOptions options;
    std::unique_ptr<pf::Platform> platform;
    // Stays empty until the build succeeds; `run`, `window` and `webview` test it for that reason.
    std::optional<App> app;
    bool ran = false;

    // The listening thread uses a raw pointer to the server. Holding the server by `unique_ptr`
    // keeps that pointer valid when the vector grows and moves its entries.
    struct Server {
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
    };
    std::vector<Server> servers;

    mutable std::mutex mutex; // guards everything below
    std::map<std::string, Route> routes;
    std::vector<std::pair<std::string, json>> reports;
    std::vector<pf::SchemeRequest> scheme_requests;
    std::vector<ScriptMessage> script_messages;
    // How many came, recorded or not.
    std::atomic<size_t> scheme_request_count{0};
    // The counters are atomic so that they can be read and raised without the mutex.
    std::atomic<size_t> script_message_count{0};
    struct Load {
        std::string label;
        pf::PageLoadState state;
        std::string url;
    };
    std::vector<Load> loads;
    // How many of the coming scheme requests are still to be dropped; zero means all are passed
    // on.
    std::atomic<int> failing_scheme_requests{0};
    // Index of the step being waited for, counted from 0 and copied out of the run at the end of a
    // tick so that `diagnostics` can show it.
    size_t waiting_step = 0;
    size_t step_count = 0;

    // All servers are told to stop before any thread is joined, so they wind down together and no
    // handler is left using this object. The app is reset here in the body because members are
    // destroyed in reverse order of declaration: left to that, the mutex and the load list would
    // go before the app whose callbacks use them.
    ~Impl() {
        for (auto& s : servers)
            s.server->stop();
        for (auto& s : servers) {
            if (s.thread.joinable())
                s.thread.join();
        }
        // The app's web views and windows go before the platform.
        app.reset();
        platform.reset();
    }

    // Runs on a server thread, possibly several at once. A route wins over a page file with the
    // same path, and for a method other than GET or HEAD only a route can answer; otherwise the
    // result is 404.
    HttpResponse answer(const httplib::Request& request) {
        HttpRequest in;
        in.method = request.method;
        in.path = request.path;
        in.body = request.body;
        for (const auto& [name, value] : request.headers)
            in.headers.emplace(name, value);
        // The query is put together again from the parsed parameters, so it is not the raw text
        // from the URL: parameters `a`=1 and `b`=2 become `a=1&b=2`, and escapes that were decoded
        // stay decoded.
        for (const auto& [name, value] : request.params)
            in.query += (in.query.empty() ? "" : "&") + name + "=" + value;
        Route route;
        {
            // The route is copied under the lock and called after it is released. A route may
            // therefore call `serve`, `route` or `report` itself, which would deadlock on this
            // non-recursive mutex otherwise, and a slow route does not hold up the main thread.
            std::lock_guard lock(mutex);
            if (auto it = routes.find(request.path); it != routes.end())
                route = it->second;
        }
        if (route)
            return route(in);
        if (request.method == "GET" || request.method == "HEAD") {
            if (auto file = read_page_file(request.path == "/" ? "/index.html" : request.path))
                return HttpResponse{200, content_type_of(request.path), std::move(*file), {}};
            if (request.path == "/__e2e/report.js")
                return HttpResponse{200, "text/javascript; charset=utf-8", kReportScript, {}};
        }
        return HttpResponse{404, "text/plain", "not found: " + request.path, {}};
    }

    // Returns the origin, or "" with `error` filled in. On each failure path the thread has not
    // been started yet, so the local server can simply be destroyed.
    std::string start_server(int port, bool tls, std::string& error) {
        Server s;
        if (tls) {
            testing::Certificate certificate;
            if (!testing::make_certificate(certificate)) {
                error = "cannot make a TLS certificate";
                return "";
            }
            // The server takes its own references to both.
            s.server = std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key);
        } else {
            s.server = std::make_unique<httplib::Server>();
        }
        if (!s.server->is_valid()) {
            error = "the page server cannot start";
            return "";
        }
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            HttpResponse out = answer(request);
            response.status = out.status;
            for (const auto& [name, value] : out.headers)
                response.set_header(name, value);
            response.set_content(out.body, out.content_type);
        };
        s.server->Get(R"(/.*)", handler);
        s.server->Post(R"(/.*)", handler);
        s.server->Options(R"(/.*)", handler);
        // One request per connection: a kept-alive connection would hold `stop` for seconds.
        s.server->set_keep_alive_max_count(1);
        // Port 0 asks the system for a free port, and the number it gives goes into the returned
        // origin. A failed bind leaves -1 here, so one check below covers both ways of binding.
        int bound = port;
        if (port == 0) {
            bound = s.server->bind_to_any_port("127.0.0.1");
        } else if (!s.server->bind_to_port("127.0.0.1", port)) {
            bound = -1;
        }
        if (bound <= 0) {
            error = "cannot listen on 127.0.0.1:" + std::to_string(port);
            return "";
        }
        // Connections made before the thread listens wait in the socket's backlog.
        s.thread = std::thread([server = s.server.get()] { server->listen_after_bind(); });
        // Only a server that is already listening on a thread is stored, so the destructor has a
        // thread to join for each entry.
        servers.push_back(std::move(s));
        return std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(bound);
    }

    // Appends without replacing: a repeated name keeps all its values, and `report` picks the
    // newest.
    void add_report(std::string name, json value) {
        std::lock_guard lock(mutex);
        reports.emplace_back(std::move(name), std::move(value));
    }

    // Installed over the bridge's own transport handlers once the app is built.
    void wrap_transport() {
        // The present handlers are copied into the wrappers before being replaced, so each wrapper
        // can hand the call on to the one it displaced.
        auto& state = app->handle().internals();
        auto scheme = state.ipc_scheme_handler;
        state.ipc_scheme_handler = [this, scheme](const WebviewRef& ref, pf::SchemeRequest request,
                                                  pf::SchemeResponder respond) {
            ++scheme_request_count;
            // The copy is taken before the drop test and before the request is moved on, so
            // dropped requests are counted and recorded as well.
            if (options.record_calls) {
                std::lock_guard lock(mutex);
                scheme_requests.push_back(request);
            }
            // A dropped responder fails the page's request.
            if (failing_scheme_requests.load() > 0 && failing_scheme_requests.fetch_sub(1) > 0)
                return;
            if (scheme)
                scheme(ref, std::move(request), std::move(respond));
        };
        auto message = state.ipc_message_handler;
        state.ipc_message_handler = [this, message](const WebviewRef& ref, std::string body,
                                                    std::string origin) {
            if (body.starts_with(kReportMarker)) {
                // Parsing with exceptions off yields a discarded value for broken JSON, which is
                // not an object. Such a message, or one whose name is not a string, falls through
                // and is treated as ordinary traffic.
                auto parsed = json::parse(body, nullptr, false);
                if (parsed.is_object() && parsed.contains("__e2e_report") &&
                    parsed["__e2e_report"].is_string()) {
                    // A report without a `value` key is stored as null. Returning afterwards keeps
                    // reports out of the script message count and the recorded messages.
                    add_report(parsed["__e2e_report"].get<std::string>(), parsed.value("value", json()));
                    return;
                }
            }
            ++script_message_count;
            if (options.record_calls) {
                std::lock_guard lock(mutex);
                script_messages.push_back({body, origin});
            }
            if (message)
                message(ref, std::move(body), std::move(origin));
        };
    }
};

// A failure at any stage fills `m_error` and returns early instead of throwing, so a test must
// check `ok()` before it uses the app.
AppHarness::AppHarness(HarnessOptions options) : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.options = std::move(options);

    // The scale is an environment variable read when GTK starts, so it is set only around that
    // start and only if GTK has not been started in this process. It is removed again before the
    // result is checked, so a failed start does not leave it behind.
    const bool scaled = impl.options.gdk_scale != 1 && !gtk_started();
    if (scaled)
        setenv("GDK_SCALE", std::to_string(impl.options.gdk_scale).c_str(), 1);
    auto platform = pf::make_gtk_platform();
    if (scaled)
        unsetenv("GDK_SCALE");
    if (!platform) {
        m_error = "GTK did not start: " + platform.error().message;
        return;
    }
    mark_gtk_started();
    impl.platform = std::move(*platform);

    // The server is up before the app is built, so the first page load finds it listening.
    if (impl.options.serve_granted_port) {
        impl.start_server(kGrantedPort, false, m_error);
        if (!m_error.empty())
            return;
    }

    auto shipped = make_context();
    if (!shipped) {
        m_error = "the shipped context: " + shipped.error().message;
        return;
    }
    // The edits below go to a copy, leaving the shipped context as it was for another harness in
    // the same process.
    auto context = std::make_shared<Context>(**shipped);
    const std::string page = impl.options.page.starts_with('/') ? url(impl.options.page) : impl.options.page;
    auto main = std::find_if(context->windows.begin(), context->windows.end(),
                             [](const WindowConfig& w) { return w.label == "main"; });
    if (main == context->windows.end()) {
        m_error = "the shipped context has no window `main`";
        return;
    }
    main->url = WebviewUrl::external(page);
    // Runs after the URL is set, so the test's function can also override the URL.
    if (impl.options.window)
        impl.options.window(*main);

    AppBuilder builder;
    // Page loads are gathered through an ordinary plugin. It holds a reference to the `Impl`,
    // which is sound because the destructor takes the app down while the rest of the `Impl` still
    // exists.
    builder.plugin(PluginBuilder("e2e-harness")
                       .on_page_load([&impl](const WebviewRef& ref, const PageLoadPayload& load) {
                           std::lock_guard lock(impl.mutex);
                           impl.loads.push_back({ref.label, load.state, load.url});
                       })
                       .build());
    for (auto& plugin : impl.options.plugins)
        builder.plugin(plugin);
    if (impl.options.authority)
        builder.authority(impl.options.authority);
    auto app = builder.build(*impl.platform, std::move(context));
    if (!app) {
        m_error = "the app did not build: " + app.error().message;
        return;
    }
    impl.app.emplace(std::move(*app));
    // Must follow the build, because the handlers to be wrapped belong to the built app's state.
    impl.wrap_transport();
}

AppHarness::~AppHarness() = default;

// The body is captured in the route and copied into each response, so the path can be requested
// any number of times.
void AppHarness::serve(const std::string& path, std::string body, std::string content_type) {
    route(path, [body = std::move(body), content_type = std::move(content_type)](const HttpRequest&) {
        return HttpResponse{200, content_type, body, {}};
    });
}

// A second route for the same path replaces the first; requests already being answered keep the
// copy they took.
void AppHarness::route(const std::string& path, Route route) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

std::string AppHarness::url(const std::string& path) const {
    return "http://localhost:" + std::to_string(kGrantedPort) + path;
}

// Only the first error is kept in `m_error`. Since a failed server makes `ok()` false, a later
// `run` returns -1.
std::string AppHarness::add_server(int port, bool tls) {
    std::string error;
    std::string origin = m_impl->start_server(port, tls, error);
    if (!error.empty() && m_error.empty())
        m_error = error;
    return origin;
}

// Blocks until the loop ends. The steps are polled from a ticker on that loop and must return
// quickly, because pages and reports make progress only between ticks.
int AppHarness::run(std::vector<Step> steps) {
    Impl& impl = *m_impl;
    if (!ok() || !impl.app)
        return -1;
    if (impl.ran) {
        m_error = "an app runs once per harness";
        return -1;
    }
    impl.ran = true;
    impl.step_count = steps.size();

    // Shared by the ticker and the loop's event callback. `active` is the one switch that stops
    // stepping, whether the limit passed, the steps ran out, or the loop was asked to end.
    struct Watch {
        std::atomic<bool> active{true};
        std::vector<Step> steps;
        size_t next = 0;
    };
    auto watch = std::make_shared<Watch>();
    watch->steps = std::move(steps);
    pf::Platform& platform = *impl.platform;
    LoopTicker ticker(platform, std::chrono::milliseconds(10), impl.options.limit,
                      [watch, &platform, &impl](bool late) {
                          if (!watch->active)
                              return;
                          // The limit is tested before any step, so a late tick ends the run even
                          // if the waiting step would now succeed. `waiting_step` keeps its value
                          // from the last full tick, which names the step that hung.
                          if (late) {
                              watch->active = false;
                              platform.exit(kTimedOut);
                              return;
                          }
                          // Steps that are already satisfied run back to back in one tick; the
                          // first that answers false is called again on the next tick. With three
                          // steps where the second waits, `next` goes from 0 to 1 and stays there.
                          while (watch->next < watch->steps.size() && watch->steps[watch->next]()) {
                              ++watch->next;
                              if (!watch->active)
                                  return; // the step ended the loop
                          }
                          {
                              // The lock is taken only after the steps have run, since steps such
                              // as `page_loaded` and `wait_for` lock the same mutex themselves.
                              std::lock_guard guard(impl.mutex);
                              impl.waiting_step = watch->next;
                          }
                          // An empty step list gets here on the first tick and ends the loop with
                          // 0.
                          if (watch->next == watch->steps.size()) {
                              watch->active = false;
                              platform.exit(0);
                          }
                      });

    const int code = impl.app->run_return([watch](const AppHandle&, const RunEvent& event) {
        // Once the loop is asked to end, no further step runs.
        if (std::holds_alternative<run_event::Exit>(event))
            watch->active = false;
    });
    // The loop can return by other ways than the last step; this keeps any later tick from running
    // a step.
    watch->active = false;
    return code;
}

// Searches the loads recorded so far, so a load that finished before this step began also counts.
// To wait for a second load of the same page, the URL part has to tell them apart.
AppHarness::Step AppHarness::page_loaded(std::string url_part, std::string label) {
    return [this, url_part = std::move(url_part), label = std::move(label)] {
        std::lock_guard lock(m_impl->mutex);
        return std::any_of(m_impl->loads.begin(), m_impl->loads.end(), [&](const Impl::Load& load) {
            return load.label == label && load.state == pf::PageLoadState::Finished &&
                   load.url.find(url_part) != std::string::npos;
        });
    };
}

AppHarness::Step AppHarness::evaluate(std::string name, std::string expression, std::string label) {
    // Steps are copied as `std::function` objects, so the flag is shared between copies; the
    // script is then sent once however often the step is polled.
    auto sent = std::make_shared<bool>(false);
    return
        [this, sent, name = std::move(name), expression = std::move(expression), label = std::move(label)] {
            if (!*sent) {
                // No web view yet means try again on the next tick, not failure, and the flag
                // stays unset until the script can really be sent.
                auto* view = webview(label);
                if (!view)
                    return false;
                *sent = true;
                view->evaluate_script(evaluation_script(name, expression));
            }
            // Any report with this name satisfies the step, including one from earlier in the run,
            // so each evaluation needs a name of its own.
            return report(name).has_value();
        };
}

// Waits for the web view to exist, then finishes in the same call that sends the script. It does
// not wait for the script's effects; follow it with `wait_for` or `until` for those.
AppHarness::Step AppHarness::execute(std::string script, std::string label) {
    return [this, script = std::move(script), label = std::move(label)] {
        auto* view = webview(label);
        if (!view)
            return false;
        view->evaluate_script(script);
        return true;
    };
}

AppHarness::Step AppHarness::wait_for(std::string name) {
    return [this, name = std::move(name)] { return report(name).has_value(); };
}

AppHarness::Step AppHarness::call(std::function<void()> action) {
    return [action = std::move(action)] {
        action();
        return true;
    };
}

AppHarness::Step AppHarness::pause(std::chrono::milliseconds duration) {
    // The end time is set on the first call, not when the step is made, because all steps are made
    // before the run starts.
    auto until = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return [until, duration] {
        const auto now = std::chrono::steady_clock::now();
        if (!*until)
            *until = now + duration;
        return now >= **until;
    };
}

// Reaching the limit also answers true, so the run's exit code does not tell whether the condition
// held. The condition is tested before the clock, so it gets at least one try even with a limit of
// zero.
AppHarness::Step AppHarness::until(std::function<bool()> condition, std::chrono::milliseconds limit) {
    auto deadline = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return [deadline, limit, condition = std::move(condition)] {
        const auto now = std::chrono::steady_clock::now();
        if (!*deadline)
            *deadline = now + limit;
        return condition() || now >= **deadline;
    };
}

std::optional<json> AppHarness::report(const std::string& name) const {
    std::lock_guard lock(m_impl->mutex);
    // Searches from the end, so the newest report wins: after values 1 and then 2 under one name,
    // this returns 2.
    for (auto it = m_impl->reports.rbegin(); it != m_impl->reports.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return std::nullopt;
}

// Null can mean either no report or a reported null; use `report` where the difference matters.
json AppHarness::result(const std::string& name) const {
    return report(name).value_or(json());
}

std::vector<json> AppHarness::reports(const std::string& name) const {
    std::lock_guard lock(m_impl->mutex);
    std::vector<json> out;
    for (const auto& [n, value] : m_impl->reports) {
        if (n == name)
            out.push_back(value);
    }
    return out;
}

// Holds the mutex throughout, so it reads the lists directly; calling `report` or `reports` from
// here would deadlock.
std::string AppHarness::diagnostics() const {
    std::lock_guard lock(m_impl->mutex);
    std::ostringstream out;
    if (!m_error.empty())
        out << "error: " << m_error << "\n";
    // The step number counts from 0: "waiting at step 1 of 3" is the second step, and "3 of 3"
    // means all were done.
    out << "waiting at step " << m_impl->waiting_step << " of " << m_impl->step_count << "\n";
    out << "page loads:\n";
    for (const auto& load : m_impl->loads)
        out << "  " << load.label << (load.state == pf::PageLoadState::Started ? " started " : " finished ")
            << load.url << "\n";
    out << "reports:\n";
    for (const auto& [name, value] : m_impl->reports) {
        std::string text = value.dump();
        if (text.size() > 300)
            text = text.substr(0, 300) + "…";
        out << "  " << name << " = " << text << "\n";
    }
    out << "ipc scheme requests: " << m_impl->scheme_request_count
        << ", script messages: " << m_impl->script_message_count << "\n";
    return out.str();
}

// Returns a copy taken under the lock, so the caller can go through it while more requests arrive.
// It stays empty when `record_calls` is off.
std::vector<pf::SchemeRequest> AppHarness::scheme_requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->scheme_requests;
}

std::vector<AppHarness::ScriptMessage> AppHarness::script_messages() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->script_messages;
}

size_t AppHarness::script_message_count() const {
    return m_impl->script_message_count;
}

// Sets the number left to drop and does not add to it: after 3, with one already dropped, passing
// 2 leaves 2, and passing 0 ends the dropping.
void AppHarness::fail_scheme_requests(int count) {
    m_impl->failing_scheme_requests = count;
}

// Requires a built app, so check `ok()` after construction first.
AppHandle AppHarness::app() const {
    return m_impl->app->handle();
}

pf::Platform& AppHarness::platform() const {
    return *m_impl->platform;
}

// Looks the window up afresh on each call; do not keep the pointer past a step that may close the
// window.
pf::Window* AppHarness::window(const std::string& label) const {
    return m_impl->app ? window_table(m_impl->app->handle()).native(label) : nullptr;
}

pf::WebView* AppHarness::webview(const std::string& label) const {
    return m_impl->app ? webview_table(m_impl->app->handle()).native(label) : nullptr;
}

void AppHarness::ignore_tls_errors() const {
    // The policy is set through the web views that exist at the time of the call, so call it once
    // `main` has been created, for example from a `call` step.
    for (WebKitWebView* view : all_web_views()) {
        WebKitWebContext* context = webkit_web_view_get_context(view);
        webkit_website_data_manager_set_tls_errors_policy(
            webkit_web_context_get_website_data_manager(context), WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    }
}

void AppHarness::use_mock_capture_devices() const {
    // This is a setting of the view, not of the shared data store, so it reaches the views present
    // now; use it before the page asks for a device.
    for (WebKitWebView* view : all_web_views())
        g_object_set(webkit_web_view_get_settings(view), "enable-mock-capture-devices", TRUE, nullptr);
}

} // namespace orvane::e2e
