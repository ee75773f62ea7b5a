#include "support/raw_template.h"

#include "support/fatal.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace orvane {

namespace {
constexpr std::string_view kRawPrefix = "__RAW_";
}

std::string_view script_file_text(std::string_view file) {
    while (!file.empty() && (file.back() == '\n' || file.back() == ' ' || file.back() == '\r'))
        file.remove_suffix(1);
    return file;
}

RawTemplate::RawTemplate(std::string_view text) {
    text = script_file_text(text);
    while (true) {
        auto start = text.find(kRawPrefix);
        auto end = start == std::string_view::npos ? start : text.find("__", start + kRawPrefix.size());
        if (end == std::string_view::npos) {
            m_literals.emplace_back(text);
            return;
        }
        m_literals.emplace_back(text.substr(0, start));
        m_names.emplace_back(text.substr(start + kRawPrefix.size(), end - start - kRawPrefix.size()));
        text.remove_prefix(end + 2);
    }
}

std::string
RawTemplate::render(std::initializer_list<std::pair<std::string_view, std::string_view>> values) const {
    size_t size = 0;
    for (const auto& literal : m_literals)
        size += literal.size();
    std::vector<std::string_view> filled;
    filled.reserve(m_names.size());
    for (const auto& name : m_names) {
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        for (const auto& value : values) {
            if (value.first == name)
                found = &value;
        }
        if (!found)
            fatal("page script placeholder __RAW_" + name + "__ has no value");
        filled.push_back(found->second);
        size += found->second.size();
    }
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < m_names.size(); ++i) {
        out += m_literals[i];
        out += filled[i];
    }
    out += m_literals.back();
    return out;
}

namespace {

// Each byte's digits and the comma after them, padded to four bytes so that the writer
// copies a fixed width.
struct Digits {
    char text[4];
    uint8_t size; // digits and comma
};

constexpr std::array<Digits, 256> kDigits = [] {
    std::array<Digits, 256> table{};
    for (int i = 0; i < 256; ++i) {
        auto& d = table[i];
        if (i >= 100)
            d = {{char('0' + i / 100), char('0' + i / 10 % 10), char('0' + i % 10), ','}, 4};
        else if (i >= 10)
            d = {{char('0' + i / 10), char('0' + i % 10), ',', 0}, 3};
        else
            d = {{char('0' + i), ',', 0, 0}, 2};
    }
    return table;
}();

} // namespace

size_t json_array_size(std::string_view bytes) {
    if (bytes.empty())
        return 2;
    size_t size = 1; // "[", then digits and a comma per byte, the last comma being "]"
    for (unsigned char b : bytes)
        size += kDigits[b].size;
    return size;
}

void append_bytes_as_json_array(std::string& out, std::string_view bytes) {
    if (bytes.empty()) {
        out += "[]";
        return;
    }
    // Megabytes of payload go through here: grow the text once, then copy four bytes per
    // byte from the table (the padding of one copy is overwritten by the next).
    const size_t start = out.size();
    const size_t size = json_array_size(bytes);
    out.resize(start + size + 4);
    char* p = out.data() + start;
    *p++ = '[';
    for (unsigned char b : bytes) {
        std::memcpy(p, kDigits[b].text, 4);
        p += kDigits[b].size;
    }
    p[-1] = ']';
    out.resize(start + size);
}

std::string bytes_as_json_array(std::string_view bytes) {
    std::string out;
    append_bytes_as_json_array(out, bytes);
    return out;
}

} // namespace orvane
