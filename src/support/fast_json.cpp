/*
 * Parses JSON in two stages. QuickReader handles a plain subset (ASCII strings without escapes,
 * integers, moderate nesting) and gives up on anything else, whereupon parse_json reads the whole
 * text again with the general parser, which also produces the error for invalid input. Both stages
 * can list repeated keys as JSON pointers, with PathTracker holding the current position. The
 * nesting check must run before the general parser, while the quick stage has its own lower limit.
 */
#include "support/fast_json.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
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
class PathTracker {
  public:
    // A null list means tracking is off, and repeated() would then dereference null. QuickReader
    // therefore asks active() first, while TrackingBuilder is only made with a list.
    explicit PathTracker(std::vector<std::string>* repeated) : m_repeated(repeated) {}

    bool active() const { return m_repeated != nullptr; }
    void enter_object() { m_steps.push_back({false, 0, {}}); }
    void enter_array() { m_steps.push_back({true, 0, {}}); }
    void leave() { m_steps.pop_back(); }
    // Like next_element, needs an open step: the enter and leave calls must stay balanced around
    // each container.
    void member(std::string_view key) { m_steps.back().key.assign(key); }
    void next_element() { ++m_steps.back().index; }
    // Builds the pointer from the enclosing steps plus `key`. In {"a":[{"b":1,"b":2}]} the steps
    // are an object at "a", an array with one element begun and the inner object, which gives
    // "/a/0/b".
    void repeated(std::string_view key) {
        std::string pointer;
        for (const auto& step : m_steps) {
            pointer += '/';
            // The last step is the object that holds the repeated key; it adds only the slash, and
            // the key itself follows after the loop.
            if (&step == &m_steps.back())
                break;
            // The index counts elements begun, so the element being read is one less.
            if (step.in_array)
                pointer += std::to_string(step.index - 1);
            else
                append_escaped(pointer, step.key);
        }
        append_escaped(pointer, key);
        m_repeated->push_back(std::move(pointer));
    }

  private:
    struct Step {
        bool in_array;
        size_t index; // elements begun so far
        std::string key;
    };
    // JSON pointers reserve "~" and "/", so the key "a/b~c" becomes "a~1b~0c".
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
    std::vector<Step> m_steps;
};

// Walks m_p through the caller's text, which must outlive the reader. A read that succeeds leaves
// m_p just past what it consumed. After a failure the position and any half-built value mean
// nothing, because document() then discards everything.
class QuickReader {
  public:
    QuickReader(std::string_view text, std::vector<std::string>* repeated)
        : m_p(text.data()), m_end(text.data() + text.size()), m_path(repeated) {}

    std::optional<json> document() {
        json value;
        if (!read_value(value, 0))
            return std::nullopt;
        skip_space();
        // Anything but white space after the value makes the document fail here, so the general
        // parser gets to judge it.
        if (m_p != m_end)
            return std::nullopt;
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
    // The `true` lets m_dom throw on a syntax error, which is why parse_json does not look at the
    // result of sax_parse.
    TrackingBuilder(json& root, std::vector<std::string>* repeated) : m_dom(root, true), m_path(repeated) {}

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
    // Reached only when the quick stage gave up. It throws before the general parser can build a
    // value too deep to copy or write.
    check_nesting(text);
    if (!repeated_keys)
        return nlohmann::json::parse(text);
    json root;
    TrackingBuilder builder(root, repeated_keys);
    json::sax_parse(text, &builder);
    return root;
}

} // namespace orvane
