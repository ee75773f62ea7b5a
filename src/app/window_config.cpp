/*
 * Turns a JSON object into a WindowConfig and holds the value readers for colors, themes, title
 * bar styles and data store identifiers. Reading is table driven: read_window_config looks up each
 * key in a static table of names, aliases and setters, and the matching setter converts the JSON
 * value and writes one member. The first error from a setter ends the read and is returned in
 * place of a config, so callers get no half-filled result. Keys that match no row are skipped, and
 * members whose keys are absent keep the defaults of WindowConfig.
 */
#include "app/window_config.h"

#include "support/json_read.h"
#include "url/url.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

namespace orvane {

using nlohmann::json;
namespace jr = json_read;

namespace {

using Setter = std::function<Result<void>(WindowConfig&, const json&)>;

// One row of the key table. Its address also serves as the identity of the setting: the canonical
// key and its aliases lead to the same row, which is how read_window_config notices a setting
// given under two spellings.
struct Field {
    std::string_view name;                 // canonical camelCase key
    std::vector<std::string_view> aliases; // other accepted spellings
    Setter set;
};

// Small adapters from a JSON value to a member, so the field table stays one line a key.
template <typename T>
Setter set_bool(T WindowConfig::*member) {
    // The member pointer is captured by value because the setter lives on in the static table
    // after this adapter has returned. T is deduced from the member. There is no null branch, so
    // null goes to the boolean reader like any other value.
    return [member](WindowConfig& c, const json& v) -> Result<void> {
        c.*member = TRY(jr::boolean(v));
        return {};
    };
}

Setter set_string(std::string WindowConfig::*member) {
    return [member](WindowConfig& c, const json& v) -> Result<void> {
        c.*member = TRY(jr::string(v));
        return {};
    };
}

// For members that may be unset: an explicit null clears the member, while other values go through
// the string reader and its errors are passed on.
Setter set_optional_string(std::optional<std::string> WindowConfig::*member) {
    return [member](WindowConfig& c, const json& v) -> Result<void> {
        if (v.is_null()) {
            (c.*member).reset();
            return {};
        }
        c.*member = TRY(jr::string(v));
        return {};
    };
}

Setter set_number(double WindowConfig::*member) {
    return [member](WindowConfig& c, const json& v) -> Result<void> {
        c.*member = TRY(jr::number(v));
        return {};
    };
}

// The numeric counterpart of set_optional_string. Null leaves the member empty rather than zero,
// so a setting such as `x` can tell "not given" from a real 0.
Setter set_optional_number(std::optional<double> WindowConfig::*member) {
    return [member](WindowConfig& c, const json& v) -> Result<void> {
        if (v.is_null()) {
            (c.*member).reset();
            return {};
        }
        c.*member = TRY(jr::number(v));
        return {};
    };
}

// Reads the text of an enum-like setting. `expected` is used only in the type error for a
// non-string; an unsuitable name is left for the caller to reject with unknown_variant.
Result<std::string> read_variant_name(const json& v, std::string_view expected) {
    if (!v.is_string())
        return std::unexpected(jr::invalid_type(v, expected));
    return v.get<std::string>();
}

// `expected` is inserted as it stands, so callers supply their own backquotes and wording. The
// name `blue` given as a theme yields: unknown variant `blue`, expected `light` or `dark`.
Error unknown_variant(std::string_view got, std::string_view expected) {
    return Error("unknown variant `" + std::string(got) + "`, expected " + std::string(expected));
}

// An application path never starts with a scheme; anything that does is an external URL.
bool has_scheme(std::string_view text) {
    // A scheme must begin with a letter, so an empty string or a path such as `/index.html` is
    // ruled out here. The cast matters because the character functions are undefined for negative
    // char values, which bytes outside ASCII can be.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// The choice between external and application URL rests on the text alone; an external URL is not
// parsed here. has_scheme must run before the string is moved from, which the conditional
// guarantees by evaluating its condition first.
Result<void> set_url(WindowConfig& c, const json& v) {
    if (!v.is_string())
        return std::unexpected(jr::invalid_type(v, "a string"));
    std::string text = v.get<std::string>();
    c.url = has_scheme(text) ? WebviewUrl::external(std::move(text)) : WebviewUrl::app(std::move(text));
    return {};
}

// Kept as the parsed URL's serialization, so the web engine gets a well-formed proxy.
Result<void> set_proxy_url(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.proxy_url.reset();
        return {};
    }
    auto url = url::Url::parse(TRY(jr::string(v)));
    if (!url)
        return std::unexpected(url.error());
    c.proxy_url = url->href();
    return {};
}

// Accepts null, a boolean or an object with both `width` and `height`. Null empties the setting,
// whereas false is stored as a value, so the two remain distinguishable.
Result<void> set_prevent_overflow(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.prevent_overflow.reset();
        return {};
    }
    if (v.is_boolean()) {
        c.prevent_overflow = PreventOverflow{v.get<bool>()};
        return {};
    }
    // Both keys are checked first because indexing a const JSON object with a missing key is
    // undefined. When either number is not accepted as a u32, its own error is dropped and control
    // falls through to the general message below, as it does for `{"width": 10}`.
    if (v.is_object() && v.contains("width") && v.contains("height")) {
        auto w = jr::u32(v["width"]);
        auto h = jr::u32(v["height"]);
        if (w && h) {
            c.prevent_overflow = PreventOverflow{OverflowMargin{*w, *h}};
            return {};
        }
    }
    return make_error("data did not match any variant of untagged enum PreventOverflowConfig");
}

// Null clears the theme; the names themselves are judged by read_theme, so both entry points
// accept the same set.
Result<void> set_theme(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.theme.reset();
        return {};
    }
    c.theme = TRY(read_theme(v));
    return {};
}

// Only a value the string reader refuses can fail here, since parse_title_bar_style maps every
// text to some style.
Result<void> set_title_bar_style(WindowConfig& c, const json& v) {
    auto text = TRY(jr::string(v));
    c.title_bar_style = parse_title_bar_style(text);
    return {};
}

// Null clears the position; otherwise both coordinates are required, and other keys in the object
// are ignored.
Result<void> set_traffic_light_position(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.traffic_light_position.reset();
        return {};
    }
    if (!v.is_object())
        return std::unexpected(jr::invalid_type(v, "struct LogicalPosition"));
    if (!v.contains("x"))
        return make_error("missing field `x`");
    if (!v.contains("y"))
        return make_error("missing field `y`");
    // The presence checks above must come first, as a const lookup of a missing key is undefined.
    // Braced initialization evaluates left to right, so a bad `x` is reported ahead of a bad `y`.
    c.traffic_light_position = platform::LogicalPosition{TRY(jr::number(v["x"])), TRY(jr::number(v["y"]))};
    return {};
}

// Checks only the outer shape, an object whose `effects` is an array, and then keeps the whole
// JSON value. The entries of the array and other keys are not examined, so whoever uses the stored
// value has to interpret them.
Result<void> set_window_effects(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.window_effects.reset();
        return {};
    }
    if (!v.is_object())
        return std::unexpected(jr::invalid_type(v, "struct WindowEffectsConfig"));
    if (!v.contains("effects"))
        return make_error("missing field `effects`");
    if (!v["effects"].is_array())
        return std::unexpected(jr::invalid_type(v["effects"], "a sequence"));
    c.window_effects = v;
    return {};
}

Result<void> set_background_color(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.background_color.reset();
        return {};
    }
    c.background_color = TRY(read_color(v));
    return {};
}

// Null clears the policy. Names are matched exactly, including case, so `Suspend` is an unknown
// variant.
Result<void> set_background_throttling(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.background_throttling.reset();
        return {};
    }
    auto name = TRY(read_variant_name(v, "a background throttling policy"));
    if (name == "disabled")
        c.background_throttling = BackgroundThrottling::Disabled;
    else if (name == "suspend")
        c.background_throttling = BackgroundThrottling::Suspend;
    else if (name == "throttle")
        c.background_throttling = BackgroundThrottling::Throttle;
    else
        return std::unexpected(unknown_variant(name, "one of `disabled`, `suspend`, `throttle`"));
    return {};
}

// There is no null branch, unlike the background throttling setter: null is not a string and ends
// in a type error.
Result<void> set_scroll_bar_style(WindowConfig& c, const json& v) {
    auto name = TRY(read_variant_name(v, "a scroll bar style"));
    if (name == "default")
        c.scroll_bar_style = ScrollBarStyle::Default;
    else if (name == "fluentOverlay")
        c.scroll_bar_style = ScrollBarStyle::FluentOverlay;
    else
        return std::unexpected(unknown_variant(name, "`default` or `fluentOverlay`"));
    return {};
}

Result<void> set_data_store_identifier(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.data_store_identifier.reset();
        return {};
    }
    c.data_store_identifier = TRY(read_data_store_identifier(v));
    return {};
}

// Written out instead of using set_bool because null has to return the member to its unset state,
// which differs from an explicit false.
Result<void> set_devtools(WindowConfig& c, const json& v) {
    if (v.is_null()) {
        c.devtools.reset();
        return {};
    }
    c.devtools = TRY(jr::boolean(v));
    return {};
}

// Adding a setting means adding a row here. Names and aliases must stay unique across rows,
// because find_field returns the first match and a later row with the same spelling would never be
// reached.
const std::vector<Field>& fields() {
    using C = WindowConfig;
    // Built once, on first use, and const from then on, so pointers to its rows stay valid for the
    // life of the program and can be compared by read_window_config.
    static const std::vector<Field> table = {
        {"label", {}, set_string(&C::label)},
        {"create", {}, set_bool(&C::create)},
        {"url", {}, set_url},
        {"userAgent", {"user-agent"}, set_optional_string(&C::user_agent)},
        {"dragDropEnabled", {"drag-drop-enabled"}, set_bool(&C::drag_drop_enabled)},
        {"center", {}, set_bool(&C::center)},
        {"x", {}, set_optional_number(&C::x)},
        {"y", {}, set_optional_number(&C::y)},
        {"width", {}, set_number(&C::width)},
        {"height", {}, set_number(&C::height)},
        {"minWidth", {"min-width"}, set_optional_number(&C::min_width)},
        {"minHeight", {"min-height"}, set_optional_number(&C::min_height)},
        {"maxWidth", {"max-width"}, set_optional_number(&C::max_width)},
        {"maxHeight", {"max-height"}, set_optional_number(&C::max_height)},
        {"preventOverflow", {"prevent-overflow"}, set_prevent_overflow},
        {"resizable", {}, set_bool(&C::resizable)},
        {"maximizable", {}, set_bool(&C::maximizable)},
        {"minimizable", {}, set_bool(&C::minimizable)},
        {"closable", {}, set_bool(&C::closable)},
        {"title", {}, set_string(&C::title)},
        {"fullscreen", {}, set_bool(&C::fullscreen)},
        {"focus", {}, set_bool(&C::focus)},
        {"focusable", {}, set_bool(&C::focusable)},
        {"transparent", {}, set_bool(&C::transparent)},
        {"maximized", {}, set_bool(&C::maximized)},
        {"visible", {}, set_bool(&C::visible)},
        {"decorations", {}, set_bool(&C::decorations)},
        {"alwaysOnBottom", {"always-on-bottom"}, set_bool(&C::always_on_bottom)},
        {"alwaysOnTop", {"always-on-top"}, set_bool(&C::always_on_top)},
        {"visibleOnAllWorkspaces", {"visible-on-all-workspaces"}, set_bool(&C::visible_on_all_workspaces)},
        {"contentProtected", {"content-protected"}, set_bool(&C::content_protected)},
        {"skipTaskbar", {"skip-taskbar"}, set_bool(&C::skip_taskbar)},
        {"windowClassname", {}, set_optional_string(&C::window_classname)},
        {"theme", {}, set_theme},
        {"titleBarStyle", {}, set_title_bar_style},
        {"trafficLightPosition", {"traffic-light-position"}, set_traffic_light_position},
        {"hiddenTitle", {"hidden-title"}, set_bool(&C::hidden_title)},
        {"acceptFirstMouse", {"accept-first-mouse"}, set_bool(&C::accept_first_mouse)},
        {"tabbingIdentifier", {"tabbing-identifier"}, set_optional_string(&C::tabbing_identifier)},
        {"additionalBrowserArgs",
         {"additional-browser-args"},
         set_optional_string(&C::additional_browser_args)},
        {"shadow", {}, set_bool(&C::shadow)},
        {"windowEffects", {"window-effects"}, set_window_effects},
        {"incognito", {}, set_bool(&C::incognito)},
        {"parent", {}, set_optional_string(&C::parent)},
        {"proxyUrl", {"proxy-url"}, set_proxy_url},
        {"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}, set_bool(&C::zoom_hotkeys_enabled)},
        {"browserExtensionsEnabled",
         {"browser-extensions-enabled"},
         set_bool(&C::browser_extensions_enabled)},
        {"useHttpsScheme", {"use-https-scheme"}, set_bool(&C::use_https_scheme)},
        {"devtools", {}, set_devtools},
        {"backgroundColor", {"background-color"}, set_background_color},
        {"backgroundThrottling", {"background-throttling"}, set_background_throttling},
        {"javascriptDisabled", {"javascript-disabled"}, set_bool(&C::javascript_disabled)},
        {"allowLinkPreview", {"allow-link-preview"}, set_bool(&C::allow_link_preview)},
        {"disableInputAccessoryView",
         {"disable-input-accessory-view", "disable_input_accessory_view"},
         set_bool(&C::disable_input_accessory_view)},
        {"dataDirectory", {"data-directory"}, set_optional_string(&C::data_directory)},
        {"dataStoreIdentifier", {"data-store-identifier"}, set_data_store_identifier},
        {"scrollBarStyle", {"scroll-bar-style"}, set_scroll_bar_style},
        {"activityName", {"activity-name"}, set_optional_string(&C::activity_name)},
        {"createdByActivityName",
         {"created-by-activity-name"},
         set_optional_string(&C::created_by_activity_name)},
        {"requestedBySceneIdentifier",
         {"requested-by-scene-identifier"},
         set_optional_string(&C::requested_by_scene_identifier)},
        {"generalAutofillEnabled", {"general-autofill-enabled"}, set_bool(&C::general_autofill_enabled)},
    };
    return table;
}

// Matches the spelling exactly against the canonical name and then the aliases, row by row. Null
// means the key is not a known setting, which callers treat as something to skip, not an error.
const Field* find_field(std::string_view key) {
    for (const auto& f : fields()) {
        if (f.name == key || std::find(f.aliases.begin(), f.aliases.end(), key) != f.aliases.end())
            return &f;
    }
    return nullptr;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts `#` followed by 3, 4, 6 or 8 hex digits in either case. Every digit is validated before
// the count is looked at, and all failures share one message quoting the full input.
Result<platform::Rgba> parse_hex_color(std::string_view text) {
    auto bad = [&] { return make_error("invalid color: `" + std::string(text) + "`"); };
    if (text.empty() || text[0] != '#')
        return bad();
    std::string_view digits = text.substr(1);
    std::vector<int> values;
    for (char c : digits) {
        int d = hex_digit(c);
        if (d < 0)
            return bad();
        values.push_back(d);
    }
    // Gives channel `i` from the digit values. In the short form one digit stands for itself
    // doubled, and times 17 does that: `8` becomes 136, the same as `88`. In the long form channel
    // `i` takes digits 2i and 2i+1, so `80` becomes 8 * 16 + 0 = 128.
    auto channel = [&](size_t i, bool short_form) -> uint8_t {
        return short_form ? static_cast<uint8_t>(values[i] * 17)
                          : static_cast<uint8_t>(values[2 * i] * 16 + values[2 * i + 1]);
    };
    // The digit count picks the form and guards the indexes used by `channel`. `#f80` gives 255,
    // 136, 0 with alpha 255, and `#ff000080` gives 255, 0, 0 with alpha 128. Counts such as 0 or 5
    // are rejected.
    switch (values.size()) {
    case 3:
    case 4: {
        platform::Rgba c{channel(0, true), channel(1, true), channel(2, true), 255};
        if (values.size() == 4)
            c.alpha = channel(3, true);
        return c;
    }
    case 6:
    case 8: {
        platform::Rgba c{channel(0, false), channel(1, false), channel(2, false), 255};
        if (values.size() == 8)
            c.alpha = channel(3, false);
        return c;
    }
    default:
        return bad();
    }
}

} // namespace

// Ignores case and never fails: `Overlay` and `overlay` are the same, and any unrecognized text,
// the empty string included, means Visible.
platform::TitleBarStyle parse_title_bar_style(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == "overlay")
        return platform::TitleBarStyle::Overlay;
    if (lower == "transparent")
        return platform::TitleBarStyle::Transparent;
    return platform::TitleBarStyle::Visible;
}

// Takes a color in three shapes: a hex string, an array of 3 or 4 components, or an object with
// `red`, `green`, `blue` and optionally `alpha`. Where alpha is left out it is 255, fully opaque.
Result<platform::Rgba> read_color(const json& value) {
    if (value.is_string())
        return parse_hex_color(value.get<std::string>());
    if (value.is_array()) {
        // The length is settled before any indexing, because reading past the end of a const JSON
        // array is undefined.
        if (value.size() != 3 && value.size() != 4)
            return make_error("invalid length " + std::to_string(value.size()) +
                              ", expected 3 or 4 color components");
        platform::Rgba c{TRY(jr::u8(value[0])), TRY(jr::u8(value[1])), TRY(jr::u8(value[2])), 255};
        if (value.size() == 4)
            c.alpha = TRY(jr::u8(value[3]));
        return c;
    }
    if (value.is_object()) {
        // Reports the first absent key in this order, and makes the const lookups below valid.
        for (const char* key : {"red", "green", "blue"}) {
            if (!value.contains(key))
                return make_error(std::string("missing field `") + key + "`");
        }
        platform::Rgba c{TRY(jr::u8(value["red"])), TRY(jr::u8(value["green"])), TRY(jr::u8(value["blue"])),
                         255};
        if (value.contains("alpha"))
            c.alpha = TRY(jr::u8(value["alpha"]));
        return c;
    }
    return std::unexpected(jr::invalid_type(value, "a color"));
}

// Case matters here, unlike in parse_title_bar_style: `Dark` is an unknown variant. Null is a type
// error, so callers that allow an unset theme must handle it beforehand, as set_theme does.
Result<platform::Theme> read_theme(const json& v) {
    auto name = TRY(read_variant_name(v, "a theme"));
    if (name == "light")
        return platform::Theme::Light;
    if (name == "dark")
        return platform::Theme::Dark;
    return std::unexpected(unknown_variant(name, "`light` or `dark`"));
}

// Needs exactly 16 elements, each readable as a u8; the first one that is not fails the whole
// identifier.
Result<platform::DataStoreId> read_data_store_identifier(const json& v) {
    if (!v.is_array())
        return std::unexpected(jr::invalid_type(v, "an array of length 16"));
    if (v.size() != 16)
        return make_error("invalid length " + std::to_string(v.size()) + ", expected an array of length 16");
    platform::DataStoreId bytes{};
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = TRY(jr::u8(v[i]));
    return bytes;
}

// `repeated` carries keys that the caller found more than once. It has to come separately because
// a parsed JSON object holds one value per key, so an exact repetition can no longer be seen in
// `value`.
Result<WindowConfig> read_window_config(const json& value, std::span<const std::string> repeated) {
    if (!value.is_object())
        return std::unexpected(jr::invalid_type(value, "struct WindowConfig"));
    // Repeated keys that are not settings are passed over, matching how unknown keys are treated
    // below. The error names the canonical key even when an alias was repeated.
    for (const auto& key : repeated) {
        if (const Field* field = find_field(key))
            return make_error("duplicate field `" + std::string(field->name) + "`");
    }
    WindowConfig config;
    std::vector<const Field*> seen;
    for (const auto& [key, item] : value.items()) {
        const Field* field = find_field(key);
        if (!field)
            continue;
        // Catches one setting given under different spellings: `minWidth` and `min-width` are
        // separate JSON keys but find the same row, so the second one gives: duplicate field
        // `minWidth`. Without this the later key would silently overwrite the earlier one.
        if (std::find(seen.begin(), seen.end(), field) != seen.end())
            return make_error("duplicate field `" + std::string(field->name) + "`");
        seen.push_back(field);
        TRY_VOID(field->set(config, item));
    }
    return config;
}

} // namespace orvane
