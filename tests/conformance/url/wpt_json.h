#pragma once

// Reads the WPT data files. urlpatterntestdata.json holds lone UTF-16 surrogates in
// "\u" escapes, which no UTF-8 JSON reader accepts; a browser turns them into U+FFFD
// when a string crosses into the URL code (USVString conversion), so they are rewritten
// to "\uFFFD" before parsing. Paired surrogates stay as they are.

#include "url/url_pattern.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace orvane::test {

inline std::string replace_lone_surrogate_escapes(const std::string& text) {
    auto hex4 = [&](size_t at, unsigned& value) {
        if (at + 4 > text.size())
            return false;
        value = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[at + k];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                value |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
            else
                return false;
        }
        return true;
    };
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
            out.push_back(c);
            continue;
        }
        if (c == '"') {
            in_string = false;
            out.push_back(c);
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        unsigned unit = 0;
        if (!hex4(i + 2, unit)) {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        unsigned next = 0;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' && hex4(i + 8, next) &&
            next >= 0xDC00 && next <= 0xDFFF) {
            out.append(text, i, 12);
            i += 11;
        } else if (high || low) {
            out.append("\\uFFFD");
            i += 5;
        } else {
            out.append(text, i, 6);
            i += 5;
        }
    }
    return out;
}

// The parsed file (a discarded value when it is not valid JSON), or none when absent.
inline std::optional<nlohmann::json> load_wpt_json(const std::string& name) {
    std::ifstream file(std::string(ORVANE_CONFORMANCE_DIR) + "/wpt/" + name, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream content;
    content << file.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogate_escapes(content.str()), nullptr, false);
}

// A URLPatternInit dictionary of the URLPattern data; members absent from the object
// stay absent.
inline url::UrlPatternInit to_pattern_init(const nlohmann::json& object) {
    url::UrlPatternInit init;
    auto read = [&](const char* key, std::optional<std::string>& target) {
        if (object.contains(key))
            target = object.at(key).get<std::string>();
    };
    read("protocol", init.protocol);
    read("username", init.username);
    read("password", init.password);
    read("hostname", init.hostname);
    read("port", init.port);
    read("pathname", init.pathname);
    read("search", init.search);
    read("hash", init.hash);
    read("baseURL", init.base_url);
    return init;
}

} // namespace orvane::test
