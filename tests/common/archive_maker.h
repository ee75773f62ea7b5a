/*
 * Entries go through libarchive in the order given, and its write callback gathers the compressed
 * bytes in the vector that is returned. The small builders fill in one entry of each kind, while
 * `gzip` uses zlib directly and knows nothing of tar.
 */
#pragma once

// Release archives made entry by entry for the installer's tests: a gzip-compressed tar
// with whatever paths, kinds, modes and times a case needs, hostile ones included.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace orvane::testing {

struct ArchiveEntry {
    enum class Kind { File, Directory, Symlink, Hardlink };
    std::string path;
    Kind kind = Kind::File;
    std::string data; // a file's contents, or a link's target
    int mode = 0644;
    // A fixed time, so headers do not vary with the clock.
    std::time_t mtime = 1700000000;
};

// A complete, well-formed gzip stream of `data` (for tar bytes made by hand).
inline std::vector<std::uint8_t> gzip(const std::string& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound covers the worst case for this stream, so the single `Z_FINISH` call below has
    // room to finish.
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the bound down to the bytes really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline ArchiveEntry file(std::string path, std::string data, int mode = 0644) {
    // Filled by position, so the order must match the fields of `ArchiveEntry`; `mtime` keeps its
    // default.
    return {std::move(path), ArchiveEntry::Kind::File, std::move(data), mode};
}
inline ArchiveEntry directory(std::string path, int mode = 0755) {
    return {std::move(path), ArchiveEntry::Kind::Directory, "", mode};
}
inline ArchiveEntry symlink(std::string path, std::string target) {
    return {std::move(path), ArchiveEntry::Kind::Symlink, std::move(target), 0777};
}
inline ArchiveEntry hardlink(std::string path, std::string target) {
    return {std::move(path), ArchiveEntry::Kind::Hardlink, std::move(target), 0644};
}

inline std::vector<std::uint8_t> make_archive(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::uint8_t> out;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    // A value of 1 turns off padding of the last block, so the output ends where the gzip stream
    // does.
    archive_write_set_bytes_in_last_block(writer, 1);
    // The writer keeps the address of `out` and appends to it until it is closed, so `out` must
    // stay alive and in place until then.
    archive_write_open(
        writer, &out, nullptr,
        [](archive*, void* sink, const void* data, size_t size) -> la_ssize_t {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(sink);
            bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data),
                          static_cast<const std::uint8_t*>(data) + size);
            // Reports the whole block as taken; a smaller number would mean a short write.
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, e.path.c_str());
        archive_entry_set_mtime(entry, e.mtime, 0);
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size has to be known before the header is written, because tar puts it ahead of
            // the contents.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case ArchiveEntry::Kind::Directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_copy_symlink(entry, e.data.c_str());
            break;
        case ArchiveEntry::Kind::Hardlink:
            // libarchive has no file type for hard links: the entry is a regular file whose hard
            // link target is set.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_copy_hardlink(entry, e.data.c_str());
            break;
        }
        archive_write_header(writer, entry);
        // Only files have a body; a link's `data` already went into the header as its target.
        if (e.kind == ArchiveEntry::Kind::File)
            archive_write_data(writer, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the compressor through the callback, so
    // `out` is complete only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

} // namespace orvane::testing
