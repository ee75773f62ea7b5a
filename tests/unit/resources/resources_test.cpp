/*
 * Tests the tables that keep native objects under numeric ids, and the close command through which
 * a page gives them up. The first tests use one table alone, with scripted id sources where the
 * drawn ids matter. The fixture tests then run an app with two windows, where tables exist per web
 * view, per window and for the whole application, and close searches them in that order. Probe
 * objects write to a log as they are destroyed, which makes the order and moment of release
 * visible.
 */
#include "../app/page_call.h"

#include "resources/resources_plugin.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::resources;
using namespace orvane::testing;
namespace pf = orvane::platform;
namespace hl = orvane::platform::headless;
using nlohmann::json;

namespace {

// Has the same shape as DownloadedBytes but is a separate type, so a lookup that mixes up the two
// can be caught.
struct Update {
    std::string version;
};
struct DownloadedBytes {
    std::string bytes;
};

// Ids drawn from a fixed list, then from a counter.
IdSource ids_from(std::vector<ResourceId> list) {
    // Shared, so that copies of the returned function advance one common position instead of each
    // starting the list again.
    auto state = std::make_shared<std::pair<std::vector<ResourceId>, size_t>>(std::move(list), 0);
    return [state]() -> Result<ResourceId> {
        auto& [values, next] = *state;
        // The position keeps counting past the list: after {7, 7, 7, 9} the next draws are 1004
        // and 1005.
        return next < values.size() ? values[next++] : static_cast<ResourceId>(1000 + next++);
    };
}

// Writes its name into a log when the last share goes.
struct Probe {
    Probe(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    // A copy would log the name a second time when it went, so a probe has to be built in place
    // with make_shared.
    Probe(const Probe&) = delete;
    ~Probe() { log->push_back(name); }
    // Not owned: the vector must outlive every share of the probe, because the destructor writes
    // to it.
    std::vector<std::string>* log;
    std::string name;
};

} // namespace

TEST(ResourceTable, hands_out_objects_only_as_the_type_they_were_added_as) {
    ResourceTable table;
    auto rid = table.add(std::make_shared<Update>(Update{"1.2.3"}));
    ASSERT_TRUE(rid);
    auto update = table.get<Update>(*rid);
    ASSERT_TRUE(update);
    EXPECT_EQ((*update)->version, "1.2.3");

    // Asking for the wrong type gives the same error as an unknown id, so the caller doesn't learn
    // that the entry exists.
    auto wrong = table.get<DownloadedBytes>(*rid);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message, "The resource id " + std::to_string(*rid) + " is invalid.");
    EXPECT_TRUE(table.contains(*rid)) << "a wrongly typed lookup leaves the entry alone";
}

TEST(ResourceTable, an_absent_or_closed_id_is_invalid_with_the_id_in_decimal) {
    // The largest 32-bit unsigned value; an id that passed through a signed 32-bit type would show
    // up as -1 in the messages below.
    ResourceTable table(ids_from({4294967295u}));
    auto rid = table.add(std::make_shared<Update>());
    ASSERT_EQ(rid, 4294967295u);
    EXPECT_TRUE(table.close(*rid));
    auto again = table.close(*rid);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "The resource id 4294967295 is invalid.");
    auto lookup = table.get<Update>(*rid);
    ASSERT_FALSE(lookup);
    EXPECT_EQ(lookup.error().message, "The resource id 4294967295 is invalid.");
    EXPECT_EQ(table.close(0).error().message, "The resource id 0 is invalid.");
}

TEST(ResourceTable, a_drawn_id_that_is_already_taken_is_drawn_again) {
    // The first add takes 7. The second draws 7 twice more, finds it taken each time, and settles
    // on 9.
    ResourceTable table(ids_from({7, 7, 7, 9}));
    EXPECT_EQ(table.add(std::make_shared<Update>()), 7u);
    EXPECT_EQ(table.add(std::make_shared<DownloadedBytes>()), 9u);
    EXPECT_EQ(table.size(), 2u);
}

TEST(ResourceTable, a_failing_entropy_source_fails_the_add) {
    // The source's own error must come back from add unchanged, with nothing stored.
    ResourceTable table([]() -> Result<ResourceId> { return make_error("no entropy"); });
    auto rid = table.add(std::make_shared<Update>());
    ASSERT_FALSE(rid);
    EXPECT_EQ(rid.error().message, "no entropy");
    EXPECT_EQ(table.size(), 0u);
}

TEST(ResourceTable, a_closed_object_lives_on_while_a_command_still_holds_it) {
    ResourceTable table;
    std::vector<std::string> log;
    auto rid = *table.add(std::make_shared<Probe>(&log, "update"));
    auto held = *table.get<Probe>(rid);
    // Closing drops the table's share only. `held` is another share, so the object is destroyed,
    // and the log written, at the reset below.
    ASSERT_TRUE(table.close(rid));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(held->name, "update");
    held.reset();
    EXPECT_EQ(log, std::vector<std::string>{"update"});
}

namespace {

// Windows "main" (granted) and "other", with every table drawing ids from `source`.
struct ResourcesFixture : ::testing::Test {
    TestShell shell{context_with_windows({})};
    AppHandle app = shell.handle();
    std::shared_ptr<ResourceTables> tables;

    // Uses EXPECT because the ASSERT macros return from the enclosing function, which a
    // constructor doesn't allow.
    ResourcesFixture() {
        for (const char* label : {"main", "other"}) {
            WindowConfig c;
            c.label = label;
            c.url = WebviewUrl::external("http://localhost:3000/");
            EXPECT_TRUE(create_window(app, c));
        }
        use_tables(std::make_shared<ResourceTables>());
    }

    void use_tables(std::shared_ptr<ResourceTables> t) {
        // Copied before the move below; the other way round the member would be left empty. Both
        // pointers share the same tables, so a test sees what the command changes.
        tables = t;
        app.manage(std::move(t));
    }

    // "plugin:resources|close" from the page of "main": the rejection text, or null.
    json close(const json& body) {
        auto a = scheme_call(app, {"plugin:resources|close", body});
        // A text of its own, equal to neither null nor an error object, so a call that got no
        // answer fails either kind of check.
        if (!a.arrived)
            return "no answer";
        // Errors are wrapped in an object, which keeps a rejection distinct from any successful
        // body.
        return a.ok() ? a.json_body() : json{{"error", a.json_body()}};
    }
};

} // namespace

TEST(ResourcesPlugin, sets_up_the_tables_and_their_release_when_the_app_is_built) {
    TestShell shell{context_with_windows({})};
    EXPECT_NE(resource_tables(shell.handle()), nullptr);
    EXPECT_TRUE(shell.handle().internals().release_resources);
}

TEST_F(ResourcesFixture, close_removes_from_the_web_view_then_the_window_then_the_application_table) {
    // Every table draws 5, so the same id sits in all three.
    use_tables(std::make_shared<ResourceTables>([]() -> Result<ResourceId> { return 5; }));
    std::vector<std::string> log;
    ASSERT_EQ(tables->webview("main")->add(std::make_shared<Probe>(&log, "webview")), 5u);
    ASSERT_EQ(tables->window("main")->add(std::make_shared<Probe>(&log, "window")), 5u);
    ASSERT_EQ(tables->app().add(std::make_shared<Probe>(&log, "app")), 5u);

    // The same request three times peels off one table per call, as the log shows; a fourth finds
    // nothing left.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(close({{"rid", 5}}), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"webview", "window", "app"}));
    EXPECT_EQ(close({{"rid", 5}}), (json{{"error", "The resource id 5 is invalid."}}));
}

TEST_F(ResourcesFixture, an_id_of_another_windows_web_view_is_not_found_unless_it_is_in_the_app_table) {
    auto foreign = *tables->webview("other")->add(std::make_shared<Update>());
    auto foreign_window = *tables->window("other")->add(std::make_shared<Update>());
    for (auto rid : {foreign, foreign_window})
        EXPECT_EQ(close({{"rid", rid}}),
                  (json{{"error", "The resource id " + std::to_string(rid) + " is invalid."}}));
    // The refused close must also leave the other window's object in place.
    EXPECT_TRUE(tables->webview("other")->contains(foreign));

    auto shared = *tables->app().add(std::make_shared<Update>());
    // The application table belongs to no single window, so a caller in "other" can close what is
    // stored there.
    EXPECT_TRUE(close_resource(app, "other", "other", shared));
    EXPECT_FALSE(tables->app().contains(shared));
}

TEST_F(ResourcesFixture, close_reads_rid_as_an_unsigned_32_bit_argument) {
    struct Case {
        json body;
        std::string error;
    };
    // 4294967296 is 2^32, one more than a u32 holds; cut down to 32 bits it would turn into id 0
    // instead of an error.
    const Case cases[] = {
        {json::object(), "invalid args `rid` for command `close`: command close missing required key rid"},
        {{{"rid", "5"}}, "invalid args `rid` for command `close`: invalid type: string \"5\", expected u32"},
        {{{"rid", -1}}, "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32"},
        {{{"rid", 4294967296}},
         "invalid args `rid` for command `close`: invalid value: integer `4294967296`, expected u32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(close(c.body), (json{{"error", c.error}})) << c.body.dump();
}

TEST_F(ResourcesFixture, releasing_at_exit_clears_the_app_table_then_window_tables_then_web_view_tables) {
    std::vector<std::string> log;
    auto add = [&](const std::shared_ptr<ResourceTable>& table, std::string name) {
        // A failed ASSERT in a lambda leaves the lambda only; the test would carry on and fail at
        // the log comparison.
        ASSERT_TRUE(table->add(std::make_shared<Probe>(&log, std::move(name))));
    };
    // Added in a mixed order on purpose, so the expected log can't come from releasing in order of
    // insertion.
    add(tables->webview("main"), "webview main");
    add(tables->window("other"), "window other");
    ASSERT_TRUE(tables->app().add(std::make_shared<Probe>(&log, "app")));
    add(tables->window("main"), "window main");
    add(tables->webview("other"), "webview other");

    ASSERT_TRUE(app.internals().release_resources);
    app.internals().release_resources();
    EXPECT_EQ(log, (std::vector<std::string>{"app", "window main", "window other", "webview main",
                                             "webview other"}));
}

TEST_F(ResourcesFixture, a_destroyed_windows_tables_are_dropped) {
    std::vector<std::string> log;
    ASSERT_TRUE(tables->webview("other")->add(std::make_shared<Probe>(&log, "webview other")));
    ASSERT_TRUE(tables->window("other")->add(std::make_shared<Probe>(&log, "window other")));
    ASSERT_TRUE(tables->webview("main")->add(std::make_shared<Probe>(&log, "webview main")));
    destroy_window(app, "other");
    // The tables are checked only after the platform's pending work has run, since destroying the
    // window need not finish within the call.
    shell.platform.drain();
    // Two entries means both objects of "other" went and the one of "main" stayed. The order
    // between the two isn't checked.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(tables->find_window("other"), nullptr);
    EXPECT_EQ(tables->find_webview("other"), nullptr);
    EXPECT_NE(tables->find_webview("main"), nullptr);
    // The fixture, and so its tables, outlives this function's locals. The probe still held for
    // "main" would otherwise write to a vector that is already gone.
    tables->release(); // before `log` goes
}
