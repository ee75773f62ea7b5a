/*
 * Turns the JSON arguments of the window setters into typed values, or into errors that say what
 * was expected. Names are matched against constant tables by one shared template, and objects are
 * read key by key. Lengths keep their unit as sent, because the scale factor of the target window
 * is not known while arguments are read; to_logical converts them later. Nothing here touches a
 * window.
 */
#include "plugins/window/window_setter_values.h"

#include "app/window_config.h"
#include "support/json_read.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::plugins::window {

namespace {

namespace pf = orvane::platform;
namespace jr = orvane::json_read;
using nlohmann::json;

// A row of a name table: the spelling used in JSON and the value it stands for.
template <typename T>
using Name = std::pair<std::string_view, T>;

// The order of the rows is also the order in which an error message lists the names. Matching is
// case-sensitive, so "notallowed" is refused.
constexpr Name<pf::CursorIcon> kCursorIcons[] = {
    {"default", pf::CursorIcon::Default},
    {"crosshair", pf::CursorIcon::Crosshair},
    {"hand", pf::CursorIcon::Hand},
    {"arrow", pf::CursorIcon::Arrow},
    {"move", pf::CursorIcon::Move},
    {"text", pf::CursorIcon::Text},
    {"wait", pf::CursorIcon::Wait},
    {"help", pf::CursorIcon::Help},
    {"progress", pf::CursorIcon::Progress},
    {"notAllowed", pf::CursorIcon::NotAllowed},
    {"contextMenu", pf::CursorIcon::ContextMenu},
    {"cell", pf::CursorIcon::Cell},
    {"verticalText", pf::CursorIcon::VerticalText},
    {"alias", pf::CursorIcon::Alias},
    {"copy", pf::CursorIcon::Copy},
    {"noDrop", pf::CursorIcon::NoDrop},
    {"grab", pf::CursorIcon::Grab},
    {"grabbing", pf::CursorIcon::Grabbing},
    {"allScroll", pf::CursorIcon::AllScroll},
    {"zoomIn", pf::CursorIcon::ZoomIn},
    {"zoomOut", pf::CursorIcon::ZoomOut},
    {"eResize", pf::CursorIcon::EResize},
    {"nResize", pf::CursorIcon::NResize},
    {"neResize", pf::CursorIcon::NeResize},
    {"nwResize", pf::CursorIcon::NwResize},
    {"sResize", pf::CursorIcon::SResize},
    {"seResize", pf::CursorIcon::SeResize},
    {"swResize", pf::CursorIcon::SwResize},
    {"wResize", pf::CursorIcon::WResize},
    {"ewResize", pf::CursorIcon::EwResize},
    {"nsResize", pf::CursorIcon::NsResize},
    {"neswResize", pf::CursorIcon::NeswResize},
    {"nwseResize", pf::CursorIcon::NwseResize},
    {"colResize", pf::CursorIcon::ColResize},
    {"rowResize", pf::CursorIcon::RowResize},
};

// These names begin with a capital, unlike the cursor names, and must be sent that way.
constexpr Name<pf::ResizeDirection> kResizeDirections[] = {
    {"East", pf::ResizeDirection::East},           {"North", pf::ResizeDirection::North},
    {"NorthEast", pf::ResizeDirection::NorthEast}, {"NorthWest", pf::ResizeDirection::NorthWest},
    {"South", pf::ResizeDirection::South},         {"SouthEast", pf::ResizeDirection::SouthEast},
    {"SouthWest", pf::ResizeDirection::SouthWest}, {"West", pf::ResizeDirection::West},
};

constexpr Name<UserAttention> kAttentionKinds[] = {{"Critical", UserAttention::Critical},
                                                   {"Informational", UserAttention::Informational}};

constexpr Name<ProgressStatus> kProgressStatuses[] = {
    {"none", ProgressStatus::None},
    {"normal", ProgressStatus::Normal},
    {"indeterminate", ProgressStatus::Indeterminate},
    {"paused", ProgressStatus::Paused},
    {"error", ProgressStatus::Error},
};

// One of `names`, spelled exactly; the error lists them all.
template <typename T>
Result<T> read_name(const json& value, std::span<const Name<T>> names, std::string_view what) {
    if (!value.is_string())
        return std::unexpected(jr::invalid_type(value, what));
    const auto& text = value.get_ref<const std::string&>();
    // The list of names is built while searching and is used only if nothing matches. Two names
    // read "`Critical` or `Informational`"; any other number reads "one of `none`, `normal`, ...".
    std::string expected = names.size() == 2 ? "" : "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].first == text)
            return names[i].second;
        if (i > 0)
            expected += names.size() == 2 ? " or " : ", ";
        expected += "`" + std::string(names[i].first) + "`";
    }
    return make_error("unknown variant `" + text + "`, expected " + expected);
}

// Null gives no length. A bare number is logical, so 800 stays 800 at any scale, while
// {"Physical": 800} is marked physical and comes to 400 at scale 2.
Result<std::optional<LengthArg>> read_length(const json& value) {
    if (value.is_null())
        return std::optional<LengthArg>();
    if (value.is_number())
        return LengthArg{value.get<double>(), false};
    // Exactly one member is required, so an object with both units is refused instead of one being
    // picked.
    if (value.is_object() && value.size() == 1) {
        const auto member = value.begin();
        if (member.key() == "Logical" || member.key() == "Physical") {
            // A unit with a value that is not a number fails here with the number reader's error,
            // not with the general message below.
            const double n = TRY(jr::number(member.value()));
            return LengthArg{n, member.key() == "Physical"};
        }
    }
    return std::unexpected(
        jr::invalid_type(value, "a number of logical pixels, or {\"Logical\"|\"Physical\": n}"));
}

} // namespace

Result<pf::TitleBarStyle> read_title_bar_style(const json& value) {
    // Two checks in a row: the value must be a string, and the string must then be a style the
    // config parser knows.
    return parse_title_bar_style(TRY(jr::string(value)));
}

Result<pf::CursorIcon> read_cursor_icon(const json& value) {
    return read_name<pf::CursorIcon>(value, kCursorIcons, "a cursor icon name");
}

Result<pf::ResizeDirection> read_resize_direction(const json& value) {
    return read_name<pf::ResizeDirection>(value, kResizeDirections, "a resize direction");
}

Result<pf::Rgba> read_colour(const json& value) {
    // Shares the config's colour reader, so a page may use the same forms of colour as the
    // configuration.
    return read_color(value);
}

Result<UserAttention> read_user_attention(const json& value) {
    return read_name<UserAttention>(value, kAttentionKinds, "a user attention kind");
}

pf::SizeConstraints SizeConstraintsArg::to_logical(double scale_factor) const {
    // An edge that was not given stays empty and is not turned into 0, so "no limit" remains
    // distinct from a limit of zero.
    auto logical = [&](const std::optional<LengthArg>& edge) {
        return edge ? std::optional<double>(edge->to_logical(scale_factor)) : std::nullopt;
    };
    return {logical(min_width), logical(min_height), logical(max_width), logical(max_height)};
}

Result<SizeConstraintsArg> read_size_constraints(const json& value) {
    if (!value.is_object())
        return std::unexpected(jr::invalid_type(value, "struct WindowSizeConstraints"));
    SizeConstraintsArg out;
    // Pairs each key with the field it fills, so that one loop reads all four edges the same way.
    const std::pair<const char*, std::optional<LengthArg>*> edges[] = {{"minWidth", &out.min_width},
                                                                       {"minHeight", &out.min_height},
                                                                       {"maxWidth", &out.max_width},
                                                                       {"maxHeight", &out.max_height}};
    for (const auto& [key, edge] : edges) {
        // A missing key leaves its edge empty, and so does null, through read_length. Keys outside
        // the four are ignored.
        if (auto it = value.find(key); it != value.end()) {
            auto length = read_length(*it);
            // The key is put in front of the message, since the length reader does not know which
            // edge it was reading.
            if (!length)
                return make_error("`" + std::string(key) + "`: " + length.error().message);
            *edge = *length;
        }
    }
    return out;
}

Result<ProgressBarState> read_progress_bar(const json& value) {
    if (!value.is_object())
        return std::unexpected(jr::invalid_type(value, "struct ProgressBarState"));
    // Starts from the defaults; an absent or null member leaves its field as it is, so {} is a
    // valid value.
    ProgressBarState out;
    if (auto it = value.find("status"); it != value.end() && !it->is_null())
        out.status = TRY(read_name<ProgressStatus>(*it, kProgressStatuses, "a progress bar status"));
    // Any number is accepted here; no range is applied to it.
    if (auto it = value.find("progress"); it != value.end() && !it->is_null())
        out.progress = TRY(jr::number(*it));
    return out;
}

// Looks at the shape alone: an object whose "effects" is an array. The elements are not examined
// and nothing is returned from them, so an empty array passes.
Result<void> check_effects(const json& value) {
    if (!value.is_object())
        return std::unexpected(jr::invalid_type(value, "struct WindowEffectsConfig"));
    auto effects = value.find("effects");
    // Here null is not treated as absent: a missing key gets this message, while null fails the
    // array test below.
    if (effects == value.end())
        return make_error("missing field `effects`");
    if (!effects->is_array())
        return std::unexpected(jr::invalid_type(*effects, "a sequence"));
    return {};
}

} // namespace orvane::plugins::window
