#include "support/raw_template.h"

#include "support/fatal.h"

#include <charconv>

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

std::string bytes_as_json_array(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned char>(bytes[i])).ptr;
        out.append(buffer, end);
    }
    out += ']';
    return out;
}

} // namespace orvane
