// What a document makes dies with it: after a top-level navigation the old document's
// listeners, resources and owed answers reach nothing of the new one. And the camera and
// microphone are only for the pages the shipped grant names.

#include "app_harness.h"

#include "event/events.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

json ok(json value) {
    return json{{"ok", std::move(value)}};
}

AppHarness::Step listen(AppHarness& h, const std::string& name, const std::string& event,
                        const json& target) {
    return h.evaluate("listen " + name, "listenAs('" + name + "', '" + event + "', " + target.dump() + ")");
}

// A step made when the run reaches it, from what earlier steps reported.
AppHarness::Step later(std::function<AppHarness::Step()> make) {
    return [make = std::move(make), step = AppHarness::Step()]() mutable {
        if (!step)
            step = make();
        return step();
    };
}

// In the new document: a listener entry under the old document's listener id, as a page
// that knows how the registry looks could plant it, reporting whatever reaches it.
std::string plant_listener(const json& old_id) {
    return "(() => {"
           "  const key = '__internal_unstable_listeners_object_id__';"
           "  if (window[key] === undefined) Object.defineProperty(window, key, {value: "
           "Object.create(null)});"
           "  const handlerId = __VOSSA_INTERNALS__.transformCallback((e) => e2eReport('stolen', e));"
           "  window[key]['app:ping'] = {" +
           old_id.dump() +
           ": {target: {kind: 'Any'}, handlerId}};"
           "  return true;"
           "})()";
}

TEST(DocumentLifetime, a_new_document_gets_nothing_of_the_old_ones_listeners_and_resources_and_closes) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    size_t listeners_after = 1;
    const int code = h.run({
        h.page_loaded("/events.html"),
        listen(h, "ping", "app:ping", {{"kind", "Any"}}),
        listen(h, "close", "vossa://close-requested", {{"kind", "WebviewWindow"}, {"label", "main"}}),
        h.evaluate("image", "__VOSSA_INTERNALS__.invoke('plugin:image|new', "
                            "{rgba: [1, 2, 3, 4], width: 1, height: 1})"),
        h.execute("location.href = '/events.html?next'"),
        h.page_loaded("/events.html?next"),
        [&h] { return h.report("listen ping").has_value(); },
        later([&h] { return h.evaluate("planted", plant_listener(h.result("listen ping")["ok"])); }),
        later([&h] {
            return h.evaluate("old image", "__VOSSA_INTERNALS__.invoke('plugin:resources|close', {rid: " +
                                               h.result("image")["ok"].dump() + "})");
        }),
        h.call([&] {
            auto listeners = event::listeners_of(h.app());
            listeners_after = listeners->page_listeners_of("main").size();
            ASSERT_TRUE(event::emit(h.app(), "app:ping", "secret"));
        }),
        // A listener of the new document, emitted to last: once it has its event, the
        // emission before it has run.
        listen(h, "sentinel", "sentinel", {{"kind", "Any"}}),
        h.call([&h] { ASSERT_TRUE(event::emit(h.app(), "sentinel", nullptr)); }),
        h.wait_for("sentinel"),
        // The old document's close-requested listener held the window open; with it gone
        // the close button closes the window, the last one, which ends the loop.
        h.call([&h] { request_close(h.app(), "main"); }),
        [] { return false; },
    });
    EXPECT_EQ(code, 0) << "the window closed\n" << h.diagnostics();
    EXPECT_EQ(listeners_after, 0u) << "the old document's listeners are forgotten";
    EXPECT_EQ(h.result("planted"), ok(true));
    EXPECT_FALSE(h.report("stolen")) << "an event for the old document's listener reached the new one";
    ASSERT_TRUE(h.result("image").contains("ok")) << h.diagnostics();
    EXPECT_EQ(h.result("old image"),
              (json{{"error", "The resource id " + h.result("image")["ok"].dump() + " is invalid."}}));
}

// Asks for the microphone and reports how it went: "granted" or the error's name.
constexpr const char* kAskForMicrophone =
    "navigator.mediaDevices.getUserMedia({audio: true}).then("
    "  (stream) => { stream.getTracks().forEach((t) => t.stop()); return 'granted'; },"
    "  (e) => e.name)";

TEST(DocumentLifetime, the_microphone_goes_to_a_granted_top_frame_only) {
    AppHarness h({.page = "/blank.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    const std::string other = h.add_server(0);
    ASSERT_FALSE(other.empty()) << h.error();
    h.serve("/asking-frame.html", std::string(kReportScriptTag) + "<script>" + kAskForMicrophone +
                                      ".then((r) => e2eReport('frame', r));</script>");
    h.serve("/host.html", "<iframe src='" + other + "/asking-frame.html'></iframe>");
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.call([&h] { h.use_mock_capture_devices(); }),
        h.evaluate("granted page", kAskForMicrophone),
        h.execute("location.href = '/host.html'"),
        h.wait_for("frame"),
        h.execute("location.href = '" + other + "/blank.html'"),
        h.page_loaded(other + "/blank.html"),
        h.evaluate("other page", kAskForMicrophone),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("granted page"), ok("granted"));
    EXPECT_EQ(h.result("frame"), "NotAllowedError") << "a frame of another origin";
    EXPECT_EQ(h.result("other page"), ok("NotAllowedError")) << "a top frame the grant does not name";
}

} // namespace
} // namespace orvane::e2e
