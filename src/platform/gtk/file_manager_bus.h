#pragma once

// Revealing files through the session's file manager: org.freedesktop.FileManager1
// ShowItems on the session bus. Thread-safe.

#include "platform/file_manager.h"

namespace orvane::platform::gtk {

class FileManagerBus final : public FileManager {
  public:
    Result<void> reveal(const std::vector<std::string>& file_urls) override;
};

} // namespace orvane::platform::gtk
