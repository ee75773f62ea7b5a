#include "support/fast_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

namespace {

using nlohmann::json;

// Exceeding this is no error, only a reason to give up the quick stage: 65 to 128 levels still
// parse through the general parser.
constexpr int kMaxDepth = 64;

// Deeper documents are refused: copying, comparing and writing a value recurse once per
// level, so a page sending a few hundred kilobytes of "[" would overflow the stack of
// the thread that reads it. Pages never nest this deep in practice.
constexpr size_t kMaxNesting = 128;

// Throws the parser's error at the bracket that opens one level too many. Brackets
// inside strings do not count; the text need not be valid (the parser judges that).
void check_nesting(std::string_view text) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The byte after a backslash is skipped so that an escaped quote does not end the
            // string. A backslash at the very end just moves i past the size and stops the loop.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // 128 open brackets pass and the 129th throws. The reported position counts from 1,
            // hence i + 1.
            if (++depth > kMaxNesting)
                throw json::parse_error::create(101, i + 1, "recursion limit exceeded", nullptr);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

// Where the reader is: the member names and element indices from the root down, so
// that a repeated key can be named by its JSON pointer.
//
// A key given again replaces its earlier value, so what was noted inside that value no
// longer names anything: it is struck out. The entries noted while one member's value
// was read are consecutive (the reader goes depth first), so each member whose value
// noted something keeps that range. A key is named once per object however often it
// comes, and the names together stay within twice the text's size: every name spells
// out its whole path, so a page repeating many keys under one long key could otherwise
// make the shell hold gigabytes for a message of a few hundred kilobytes.
class PathTracker {
  public:
    PathTracker(std::vector<std::string>* repeated, size_t text_size)
        : m_repeated(repeated), m_first(repeated ? repeated->size() : 0), m_budget(2 * text_size + 4096) {}

    bool active() const { return m_repeated != nullptr; }
    void enter_object() { m_steps.emplace_back(false); }
    void enter_array() { m_steps.emplace_back(true); }
    void leave() {
        close_member();
        m_steps.pop_back();
    }
    void member(std::string_view key) {
        Step& step = m_steps.back();
        close_member();
        step.key.assign(key);
        step.in_member = true;
        step.value_begin = m_repeated->size();
    }
    void next_element() { ++m_steps.back().index; }
    // `key` comes again in the current object; called before its new value is read.
    void repeated(std::string_view key) {
        close_member();
        Step& step = m_steps.back();
        const std::string name(key);
        if (auto span = step.spans.find(name); span != step.spans.end()) {
            for (size_t i = span->second.first; i < span->second.second; ++i)
                (*m_repeated)[i].clear();
            m_struck = true;
            step.spans.erase(span);
        }
        if (m_full || !step.named.insert(name).second)
            return;
        std::string pointer;
        for (const auto& s : m_steps) {
            pointer += '/';
            if (&s == &m_steps.back())
                break;
            if (s.in_array)
                pointer += std::to_string(s.index - 1);
            else
                append_escaped(pointer, s.key);
        }
        append_escaped(pointer, key);
        m_bytes += pointer.size();
        if (m_bytes > m_budget) {
            m_full = true;
            return;
        }
        m_repeated->push_back(std::move(pointer));
    }
    // Drops the struck-out entries; once the whole document is read.
    void finish() {
        if (!m_struck)
            return;
        auto noted = m_repeated->begin() + static_cast<std::ptrdiff_t>(m_first);
        m_repeated->erase(
            std::remove_if(noted, m_repeated->end(), [](const std::string& p) { return p.empty(); }),
            m_repeated->end());
    }

  private:
    struct Step {
        explicit Step(bool array) : in_array(array) {}
        bool in_array;
        size_t index = 0; // elements begun so far
        std::string key;
        bool in_member = false;
        size_t value_begin = 0;
        // Only for members whose value noted something: rare, so usually empty.
        std::unordered_map<std::string, std::pair<size_t, size_t>> spans;
        std::unordered_set<std::string> named;
    };
    // The current member's value is read: keep the range of what it noted.
    void close_member() {
        Step& step = m_steps.back();
        if (!step.in_member)
            return;
        step.in_member = false;
        if (m_repeated->size() > step.value_begin)
            step.spans[step.key] = {step.value_begin, m_repeated->size()};
    }
    static void append_escaped(std::string& out, std::string_view key) {
        for (char c : key) {
            if (c == '~')
                out += "~0";
            else if (c == '/')
                out += "~1";
            else
                out += c;
        }
    }
    std::vector<std::string>* m_repeated;
    size_t m_first;
    size_t m_budget;
    size_t m_bytes = 0;
    bool m_full = false;
    bool m_struck = false;
    std::vector<Step> m_steps;
};

class QuickReader {
  public:
    QuickReader(std::string_view text, std::vector<std::string>* repeated)
        : m_p(text.data()), m_end(text.data() + text.size()), m_path(repeated, text.size()) {}

    std::optional<json> document() {
        json value;
        if (!read_value(value, 0))
            return std::nullopt;
        skip_space();
        if (m_p != m_end)
            return std::nullopt;
        if (m_path.active())
            m_path.finish();
        return value;
    }

  private:
    void skip_space() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(std::string_view word) {
        // The length is compared first, so that the view does not reach past the end of the text.
        if (static_cast<size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool read_value(json& out, int depth) {
        skip_space();
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            // The root has depth 0, so 64 nested containers are read and the 65th gives up.
            return depth < kMaxDepth && read_object(out, depth + 1);
        case '[':
            return depth < kMaxDepth && read_array(out, depth + 1);
        case '"': {
            std::string s;
            if (!read_string(s))
                return false;
            out = std::move(s);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default:
            return read_number(out);
        }
    }

    // Plain printable ASCII only; escapes and other bytes go to the general parser.
    bool read_string(std::string& out) {
        const char* start = ++m_p;
        while (m_p != m_end) {
            unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out.assign(start, m_p);
                ++m_p;
                return true;
            }
            // Raw control bytes are not valid in JSON strings, and bytes from 0x80 up need a UTF-8
            // check that this reader does not do.
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return false;
            ++m_p;
        }
        return false;
    }

    // Integers only, in the general parser's types: unsigned when not negative, signed
    // otherwise; fractions, exponents and overflow go to the general parser.
    bool read_number(json& out) {
        bool negative = m_p != m_end && *m_p == '-';
        const char* digits = m_p + (negative ? 1 : 0);
        if (digits == m_end || *digits < '0' || *digits > '9')
            return false;
        // from_chars would read "01" as 1, but JSON forbids leading zeros. A lone "0" passes.
        if (*digits == '0' && digits + 1 != m_end && digits[1] >= '0' && digits[1] <= '9')
            return false;
        uint64_t value = 0;
        // Starts after the minus sign, since from_chars takes none for an unsigned type. A value
        // above 64 bits sets ec and ends the quick stage.
        auto [end, ec] = std::from_chars(digits, m_end, value);
        if (ec != std::errc())
            return false;
        // For "1.5" the conversion stops at the point; accepting the 1 would lose the fraction, so
        // the text goes to the general parser.
        if (end != m_end && (*end == '.' || *end == 'e' || *end == 'E'))
            return false;
        m_p = end;
        if (!negative) {
            out = value;
            return true;
        }
        // The magnitude may be one above the signed maximum, because -9223372036854775808 is
        // representable.
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes 2^64 - 5, which
        // converts to -5.
        out = value == 0 ? json(int64_t{0}) : json(static_cast<int64_t>(0 - value));
        return true;
    }

    // The element count of a flat array of numbers starting at m_p (after "["), so that
    // a large one is allocated once; 0 when the array holds anything else.
    size_t flat_number_count() const {
        size_t commas = 0;
        for (const char* p = m_p; p != m_end; ++p) {
            char c = *p;
            // "1,2,3]" has two commas and so three elements. An empty array counts as 1, too few
            // to matter to the caller. The count only sizes the allocation; the items are still
            // checked one by one.
            if (c == ']')
                return commas + 1;
            if (c == ',')
                ++commas;
            else if (!((c >= '0' && c <= '9') || c == '-' || c == ' ' || c == '\n' || c == '\r' || c == '\t'))
                return 0;
        }
        return 0;
    }

    bool read_array(json& out, int depth) {
        if (!m_path.active())
            return read_array_items(out, depth);
        m_path.enter_array();
        bool ok = read_array_items(out, depth);
        // Runs on failure too, so each enter has its leave.
        m_path.leave();
        return ok;
    }

    bool read_array_items(json& out, int depth) {
        ++m_p;
        out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        if (size_t count = flat_number_count(); count > 64)
            items.reserve(count);
        skip_space();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        while (true) {
            // The element is created first and filled in place. The reference to it holds because
            // `items` does not grow again until read_value is done.
            items.emplace_back();
            if (m_path.active())
                m_path.next_element();
            if (!read_value(items.back(), depth))
                return false;
            skip_space();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            // Going round again demands another value, so the trailing comma in "[1,]" fails when
            // read_value meets the bracket.
            ++m_p;
        }
    }

    bool read_object(json& out, int depth) {
        if (!m_path.active())
            return read_members(out, depth);
        m_path.enter_object();
        bool ok = read_members(out, depth);
        m_path.leave();
        return ok;
    }

    bool read_members(json& out, int depth) {
        ++m_p;
        // Also clears what an earlier value left under a repeated key: {"a":{"x":1},"a":{"y":2}}
        // ends with only "y" inside "a", not a merge of both.
        out = json::object();
        skip_space();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        while (true) {
            skip_space();
            std::string key;
            if (m_p == m_end || *m_p != '"' || !read_string(key))
                return false;
            skip_space();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            // A repeated key keeps the last value, as the general parser does.
            auto [member, added] = out.get_ref<json::object_t&>().try_emplace(key);
            if (m_path.active()) {
                if (!added)
                    m_path.repeated(key);
                // Set before the value is read, so that repeated keys inside it are reported under
                // this member's name.
                m_path.member(key);
            }
            if (!read_value(member->second, depth))
                return false;
            skip_space();
            if (m_p == m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    const char* m_p;
    const char* m_end;
    PathTracker m_path;
};

// The general parser's document builder, noting repeated keys on the way.
class TrackingBuilder {
  public:
    TrackingBuilder(json& root, std::vector<std::string>* repeated, size_t text_size)
        : m_dom(root, true), m_path(repeated, text_size) {}
    void finish() { m_path.finish(); }

    // value() returns true in every case; it is chained only to count the element before the event
    // is passed on.
    bool null() { return value() && m_dom.null(); }
    bool boolean(bool v) { return value() && m_dom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return value() && m_dom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value() && m_dom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        return value() && m_dom.number_float(v, s);
    }
    bool string(json::string_t& v) { return value() && m_dom.string(v); }
    bool binary(json::binary_t& v) { return value() && m_dom.binary(v); }
    bool start_object(std::size_t n) {
        // Must precede enter_object: the new container is itself an element of the enclosing
        // array, and after the push the count would go to the wrong step.
        value();
        m_path.enter_object();
        m_frames.push_back({false, {}});
        return m_dom.start_object(n);
    }
    bool key(json::string_t& k) {
        // Each open object has its own key set, so the same name in a nested or sibling object is
        // no repeat.
        if (!m_frames.back().keys.insert(k).second)
            m_path.repeated(k);
        m_path.member(k);
        return m_dom.key(k);
    }
    bool end_object() { return leave() && m_dom.end_object(); }
    bool start_array(std::size_t n) {
        value();
        m_path.enter_array();
        m_frames.push_back({true, {}});
        return m_dom.start_array(n);
    }
    bool end_array() { return leave() && m_dom.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return m_dom.parse_error(position, token, e);
    }

  private:
    // One per open container, pushed and popped together with the path's steps. The keys stay
    // empty for arrays.
    struct Frame {
        bool array;
        std::set<std::string> keys;
    };
    // A value begins: inside an array it is the next element.
    bool value() {
        // The root value has no frame around it, hence the test for empty.
        if (!m_frames.empty() && m_frames.back().array)
            m_path.next_element();
        return true;
    }
    bool leave() {
        m_path.leave();
        m_frames.pop_back();
        return true;
    }
    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    PathTracker m_path;
    std::vector<Frame> m_frames;
};

} // namespace

// An empty result says only that the text lies outside the quick subset; it may still be valid
// JSON.
std::optional<nlohmann::json> parse_json_quick(std::string_view text,
                                               std::vector<std::string>* repeated_keys) {
    size_t noted = repeated_keys ? repeated_keys->size() : 0;
    auto value = QuickReader(text, repeated_keys).document();
    // The general parser will find the same repeated keys again, so those noted before giving up
    // are removed. Entries the caller already had in the list stay.
    if (!value && repeated_keys)
        repeated_keys->resize(noted);
    return value;
}

nlohmann::json parse_json(std::string_view text, std::vector<std::string>* repeated_keys) {
    if (auto quick = parse_json_quick(text, repeated_keys))
        return std::move(*quick);
    check_nesting(text);
    if (!repeated_keys)
        return nlohmann::json::parse(text);
    json root;
    TrackingBuilder builder(root, repeated_keys, text.size());
    json::sax_parse(text, &builder);
    builder.finish();
    return root;
}

} // namespace orvane
