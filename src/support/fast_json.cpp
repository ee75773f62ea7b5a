#include "support/fast_json.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace orvane {

namespace {

using nlohmann::json;

constexpr int kMaxDepth = 64;

class QuickReader {
  public:
    explicit QuickReader(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    std::optional<json> document() {
        json value;
        if (!read_value(value, 0))
            return std::nullopt;
        skip_space();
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
        if (*digits == '0' && digits + 1 != m_end && digits[1] >= '0' && digits[1] <= '9')
            return false;
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(digits, m_end, value);
        if (ec != std::errc())
            return false;
        if (end != m_end && (*end == '.' || *end == 'e' || *end == 'E'))
            return false;
        m_p = end;
        if (!negative) {
            out = value;
            return true;
        }
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        out = value == 0 ? json(int64_t{0}) : json(static_cast<int64_t>(0 - value));
        return true;
    }

    // The element count of a flat array of numbers starting at m_p (after "["), so that
    // a large one is allocated once; 0 when the array holds anything else.
    size_t flat_number_count() const {
        size_t commas = 0;
        for (const char* p = m_p; p != m_end; ++p) {
            char c = *p;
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
            items.emplace_back();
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
            ++m_p;
        }
    }

    bool read_object(json& out, int depth) {
        ++m_p;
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
            if (!read_value(out[key], depth))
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
};

} // namespace

std::optional<nlohmann::json> parse_json_quick(std::string_view text) {
    return QuickReader(text).document();
}

nlohmann::json parse_json(std::string_view text) {
    if (auto quick = parse_json_quick(text))
        return std::move(*quick);
    return nlohmann::json::parse(text);
}

} // namespace orvane
