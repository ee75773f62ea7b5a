#pragma once

// Script templates filled once per message (channel deliveries, event emissions): split
// once at their `__RAW_<name>__` placeholders, so filling one is plain concatenation.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// A script file without the line break (and trailing blanks) that ends the file.
std::string_view script_file_text(std::string_view file);

class RawTemplate {
  public:
    // `text` is taken as a script file (see script_file_text).
    explicit RawTemplate(std::string_view text);

    // Fills every placeholder with the value of its name; a placeholder without a value
    // is a programming error and aborts. Values are inserted as they are.
    std::string render(std::initializer_list<std::pair<std::string_view, std::string_view>> values) const;

  private:
    std::vector<std::string> m_literals; // one more than names
    std::vector<std::string> m_names;
};

// Bytes as a JSON array of their decimal values: "[1,2,255]", "[]" when empty.
std::string bytes_as_json_array(std::string_view bytes);
// The same, appended to `out`, and the length of that text.
void append_bytes_as_json_array(std::string& out, std::string_view bytes);
size_t json_array_size(std::string_view bytes);

} // namespace orvane
