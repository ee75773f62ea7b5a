#pragma once

// Showing files in the desktop's file manager (the Finder on macOS; on Linux whatever
// answers org.freedesktop.FileManager1 on the session bus).
//
// Threads: thread-safe; `reveal` may block, so callers run it on worker threads.

#include "support/error.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class FileManager {
  public:
    virtual ~FileManager() = default;

    // Opens the folders of `file_urls` with those items selected. An empty list still
    // asks the file manager. Fails with a text saying so when no file manager answers.
    virtual Result<void> reveal(const std::vector<std::string>& file_urls) = 0;
};

// The "file://" URL of an absolute path: bytes outside the characters a URL path keeps
// as they are (letters, digits and "-._~!$&'()*+,;=:@/") are percent-encoded.
std::string file_url_of(std::string_view absolute_path);

} // namespace orvane::platform
