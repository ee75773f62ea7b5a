/*
 * Looks up libarchive's functions by symbol name at run time and hands them out as one shared
 * table. The table is built on the first request; a failure is kept as well, so later calls return
 * the same error without trying again.
 */
#include "update/archive_library.h"

#include "support/shared_library.h"

namespace orvane::update {

namespace {

// Each bind returns from this function when its symbol is missing, so a table is handed out
// complete or not at all.
Result<ArchiveLibrary> load() {
    // This object ends with the function, but SharedLibrary does not close its handle on
    // destruction, so the addresses copied into the table stay valid.
    const auto library = TRY(SharedLibrary::open("libarchive.so.13"));
    ArchiveLibrary a{};
    ORVANE_BIND(library, a, read_new, archive_read_new);
    ORVANE_BIND(library, a, read_set_format, archive_read_set_format);
    ORVANE_BIND(library, a, read_open, archive_read_open);
    ORVANE_BIND(library, a, read_next_header, archive_read_next_header);
    ORVANE_BIND(library, a, read_data_block, archive_read_data_block);
    ORVANE_BIND(library, a, read_free, archive_read_free);
    ORVANE_BIND(library, a, write_disk_new, archive_write_disk_new);
    ORVANE_BIND(library, a, write_disk_set_options, archive_write_disk_set_options);
    ORVANE_BIND(library, a, write_header, archive_write_header);
    ORVANE_BIND(library, a, write_data_block, archive_write_data_block);
    ORVANE_BIND(library, a, write_finish_entry, archive_write_finish_entry);
    ORVANE_BIND(library, a, write_close, archive_write_close);
    ORVANE_BIND(library, a, write_free, archive_write_free);
    ORVANE_BIND(library, a, entry_pathname, archive_entry_pathname);
    ORVANE_BIND(library, a, entry_set_pathname, archive_entry_set_pathname);
    ORVANE_BIND(library, a, entry_hardlink, archive_entry_hardlink);
    ORVANE_BIND(library, a, entry_set_hardlink, archive_entry_set_hardlink);
    ORVANE_BIND(library, a, entry_filetype, archive_entry_filetype);
    ORVANE_BIND(library, a, entry_perm, archive_entry_perm);
    ORVANE_BIND(library, a, entry_set_perm, archive_entry_set_perm);
    ORVANE_BIND(library, a, entry_size, archive_entry_size);
    ORVANE_BIND(library, a, error_string, archive_error_string);
    ORVANE_BIND(library, a, error_number, archive_errno);
    ORVANE_BIND(library, a, set_error, archive_set_error);
    return a;
}

} // namespace

// The pointer refers to a function-local static: callers share it and must not free it.
Result<const ArchiveLibrary*> archive_library() {
    return loaded_once<ArchiveLibrary, &load>();
}

} // namespace orvane::update
