/*
 * Pins down which listeners an emission reaches, how targets are written to and read from JSON,
 * which event names are accepted and how event ids are numbered. The reach tests build a target
 * for each pair of kinds and compare the answer with a table, once through the free functions and
 * once through Audience, so that both routes have to agree. The reading tests compare whole error
 * messages, so a change of wording there breaks them.
 */
#include "event/registry.h"
#include "event/target.h"

#include <gtest/gtest.h>

using namespace orvane::event;
using nlohmann::json;
using Kind = EventTarget::Kind;

namespace {

// The order is part of the tests: rows and columns of the tables below are indexed by position in
// this array. A new kind needs a new row, a new column and larger loop bounds.
constexpr Kind kKinds[] = {Kind::Any,    Kind::AnyLabel, Kind::App,
                           Kind::Window, Kind::Webview,  Kind::WebviewWindow};

// Kinds without a label keep it empty, whatever the caller passes. This lets the loops hand the
// same label to each kind and still compare equal after a JSON round trip.
EventTarget target(Kind kind, std::string label) {
    EventTarget t{kind, {}};
    if (t.has_label())
        t.label = std::move(label);
    return t;
}

} // namespace

TEST(EventTarget, every_emission_kind_reaches_exactly_the_listener_kinds_of_the_filter_table) {
    // Rows: emission kind; columns: listener kind (order of kKinds); all labels "main".
    const bool kSameLabel[6][6] = {
        /* Any           */ {1, 1, 1, 1, 1, 1},
        /* AnyLabel      */ {1, 1, 0, 1, 1, 1},
        /* App           */ {1, 0, 1, 0, 0, 0},
        /* Window        */ {1, 1, 0, 1, 0, 0},
        /* Webview       */ {1, 1, 0, 0, 1, 0},
        /* WebviewWindow */ {1, 1, 0, 0, 0, 1},
    };
    // The same with listeners labelled "other": only `Any` listeners and label-free
    // matches survive.
    const bool kOtherLabel[6][6] = {
        {1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0},
        {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0},
    };
    // For example, e = 1 and l = 2 is an AnyLabel emission to an App listener: the table holds 0,
    // as App has no label to match. With e = 3 and l = 4, Window to Webview, the labels agree but
    // the kinds do not, so it is 0 as well.
    for (size_t e = 0; e < 6; ++e) {
        for (size_t l = 0; l < 6; ++l) {
            auto emission = target(kKinds[e], "main");
            EXPECT_EQ(reaches(emission, target(kKinds[l], "main")), kSameLabel[e][l])
                << kind_name(kKinds[e]) << " → " << kind_name(kKinds[l]);
            EXPECT_EQ(reaches(emission, target(kKinds[l], "other")), kOtherLabel[e][l])
                << kind_name(kKinds[e]) << " → " << kind_name(kKinds[l]) << " \"other\"";
            // An emission target of `Any` is the untargeted emit.
            EXPECT_EQ(Audience::target(emission).includes(target(kKinds[l], "main")), kSameLabel[e][l]);
        }
    }
}

TEST(EventTarget, window_events_reach_any_window_and_webview_window_listeners_of_that_label_only) {
    // Columns follow kKinds, so the ones stand for Any, Window and WebviewWindow. AnyLabel stays 0
    // even with the same label, unlike in an emission to a Window target.
    const bool kExpected[6] = {1, 0, 0, 1, 0, 1};
    for (size_t l = 0; l < 6; ++l) {
        EXPECT_EQ(reaches_window("main", target(kKinds[l], "main")), kExpected[l]) << kind_name(kKinds[l]);
        EXPECT_EQ(Audience::window("main").includes(target(kKinds[l], "main")), kExpected[l]);
        // "mainx" begins with the window's label, so a prefix comparison would wrongly match; only
        // column 0, Any, may remain.
        EXPECT_EQ(reaches_window("main", target(kKinds[l], "mainx")), l == 0) << kind_name(kKinds[l]);
    }
}

TEST(EventTarget, label_comparison_is_exact) {
    // The three cases differ in letter case, in a trailing space and in an empty label, which must
    // not act as a wildcard.
    EXPECT_FALSE(reaches(EventTarget::window("main"), EventTarget::window("Main")));
    EXPECT_FALSE(reaches(EventTarget::any_label("main"), EventTarget::webview("main ")));
    EXPECT_FALSE(reaches_window("", EventTarget::window("main")));
}

TEST(EventTarget, serialises_with_the_kind_tag_and_a_label_only_where_it_has_one) {
    EXPECT_EQ(to_json(EventTarget::any()).dump(), R"({"kind":"Any"})");
    EXPECT_EQ(to_json(EventTarget::app()).dump(), R"({"kind":"App"})");
    EXPECT_EQ(to_json(EventTarget::webview_window("main")).dump(),
              R"({"kind":"WebviewWindow","label":"main"})");
    // Writing and reading back has to give an equal target for each kind; "a/b" checks that a
    // slash in a label survives.
    for (Kind kind : kKinds) {
        auto t = target(kind, "a/b");
        auto back = read_event_target(to_json(t));
        ASSERT_TRUE(back) << kind_name(kind);
        EXPECT_EQ(*back, t);
    }
}

TEST(EventTarget, reading_a_page_target_fails_with_the_json_reader_texts) {
    struct Case {
        json value;
        const char* error;
    };
    // The cases fail at successive steps: the value must be an object, it must have a `kind`, the
    // kind must be a string naming a known variant in its exact case, and a labelled kind needs a
    // string `label`.
    const Case cases[] = {
        {json::object(), "missing field `kind`"},
        {{{"kind", "Everything"}},
         "unknown variant `Everything`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
         "`WebviewWindow`"},
        {{{"kind", "any"}},
         "unknown variant `any`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
         "`WebviewWindow`"},
        {{{"kind", "Window"}}, "missing field `label`"},
        {{{"kind", "AnyLabel"}, {"label", 3}}, "invalid type: integer `3`, expected a string"},
        {{{"kind", 1}}, "invalid type: integer `1`, expected variant identifier"},
        {"Any", "invalid type: string \"Any\", expected internally tagged enum EventTarget"},
    };
    for (const auto& c : cases) {
        auto r = read_event_target(c.value);
        ASSERT_FALSE(r) << c.value.dump();
        EXPECT_EQ(r.error().message, c.error) << c.value.dump();
    }
    // Members a kind does not use are ignored.
    EXPECT_EQ(read_event_target({{"kind", "App"}, {"label", "x"}}), EventTarget::app());
}

TEST(EventName, allows_alphanumerics_including_non_ascii_and_dash_slash_colon_underscore) {
    // The empty name passes, and so does a digit outside ASCII, so the check works on Unicode
    // characters and not on bytes.
    for (const char* ok : {"", "vossa://resize", "deep-link://new-url", "a_b-c/d:e", "Ereignis9", "évènement",
                           "イベント", "٣"})
        EXPECT_TRUE(is_valid_event_name(ok)) << ok;
    // A quote or backslash would change the single-quoted literal that the emit script builds from
    // the name. "\xff" and the dangling "\xc3" are not valid UTF-8, and "\xe2\x80\xa8" encodes the
    // line separator U+2028.
    for (const char* bad : {"a.b", "a b", "it's", "a\\b", "tab\t", "a'", "\xff", "x\xe2\x80\xa8y", "é\xc3"})
        EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(EventName, shell_components_with_a_bad_name_get_the_permitted_characters_text) {
    EXPECT_TRUE(check_event_name("vossa://resize"));
    auto r = check_event_name("my.event");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "only alphanumeric, '-', '/', ':', '_' permitted for event names: my.event");
}

TEST(EventId, comes_from_one_counter_that_hands_out_consecutive_numbers) {
    // Other tests in the process may have drawn ids already, so only the distance from the first
    // one can be checked.
    EventId first = next_event_id();
    EXPECT_EQ(next_event_id(), first + 1);
    EXPECT_EQ(next_event_id(), first + 2);
}
