#pragma once

// The part of libarchive that unpacks a release, loaded the first time an update is
// installed rather than at every launch.

#include "support/error.h"

#include <archive.h>
#include <archive_entry.h>

namespace orvane::update {

struct ArchiveLibrary {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_set_format) read_set_format;
    decltype(&archive_read_open) read_open;
    decltype(&archive_read_next_header) read_next_header;
    decltype(&archive_read_data_block) read_data_block;
    decltype(&archive_read_free) read_free;
    decltype(&archive_write_disk_new) write_disk_new;
    decltype(&archive_write_disk_set_options) write_disk_set_options;
    decltype(&archive_write_header) write_header;
    decltype(&archive_write_data_block) write_data_block;
    decltype(&archive_write_finish_entry) write_finish_entry;
    decltype(&archive_write_close) write_close;
    decltype(&archive_write_free) write_free;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_set_pathname) entry_set_pathname;
    decltype(&archive_entry_hardlink) entry_hardlink;
    decltype(&archive_entry_set_hardlink) entry_set_hardlink;
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_perm) entry_perm;
    decltype(&archive_entry_set_perm) entry_set_perm;
    decltype(&archive_entry_size) entry_size;
    decltype(&archive_error_string) error_string;
    decltype(&archive_errno) error_number;
    decltype(&archive_set_error) set_error;
};

// Loads libarchive once per process; thread-safe. An error if it is missing.
Result<const ArchiveLibrary*> archive_library();

} // namespace orvane::update
