/*
 * Packs a directory tree into a gzip-compressed tar archive held in memory. The tree is listed and
 * sorted first; then each path is described from disk, stripped of owner data, passed through the
 * hard-link resolver and written. The writer delivers its compressed output through a callback
 * that appends to one vector, which is complete only once the writer has been closed.
 */
#include "update/bundle_archive.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace orvane::update {

namespace {

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
// libarchive's disk reader is a read archive, so the read function frees it.
struct DiskReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
struct ResolverFree {
    void operator()(archive_entry_linkresolver* r) const { archive_entry_linkresolver_free(r); }
};

// Returning the full size tells libarchive that the whole block was taken; a smaller count would
// make it offer the rest again.
la_ssize_t append(archive*, void* out, const void* data, size_t size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
    auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
    return static_cast<la_ssize_t>(size);
}

// libarchive gives a null text when no message has been set, hence the fallback.
Error writer_error(archive* a) {
    const char* text = archive_error_string(a);
    return Error(text ? text : "the archive cannot be written");
}

// The bundle's paths, parents before children, names in byte order at every level.
Result<std::vector<std::filesystem::path>> walk(const std::filesystem::path& bundle) {
    std::vector<std::filesystem::path> relative;
    std::error_code ec;
    // An error, whether from opening the directory or from a later step, ends the loop and is
    // reported below, so a partial list is not returned.
    for (auto it = std::filesystem::recursive_directory_iterator(bundle, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        // Lexically: `relative` would resolve symbolic links on the way.
        relative.push_back(it->path().lexically_relative(bundle));
    if (ec)
        return make_error(bundle.string() + ": " + ec.message());
    // Directory iteration has no fixed order. Paths compare component by component, so `a`
    // precedes `a/b`, and `a/b` precedes `a.txt`, although '.' is a smaller byte than '/'.
    std::sort(relative.begin(), relative.end());
    return relative;
}

// Copies exactly `size` bytes, the number already promised by the entry's header. A file of 300000
// bytes is read as 131072, 131072 and 37856.
Result<void> write_contents(archive* writer, const std::filesystem::path& file, la_int64_t size) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return make_error(file.string() + ": cannot be read");
    std::vector<char> buffer(size_t{1} << 17);
    la_int64_t left = size;
    while (left > 0 && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<la_int64_t>(left, buffer.size())));
        // A short read puts the stream in a failed state but still counts what arrived; those
        // bytes are written before the loop condition ends the copy.
        auto got = in.gcount();
        if (got <= 0)
            break;
        if (archive_write_data(writer, buffer.data(), static_cast<size_t>(got)) < 0)
            return std::unexpected(writer_error(writer));
        left -= got;
    }
    if (left != 0)
        return make_error(file.string() + ": changed while it was packed");
    return {};
}

} // namespace

Result<std::vector<std::uint8_t>> pack_bundle(const std::filesystem::path& bundle,
                                              const std::string& top_name) {
    std::error_code ec;
    if (!std::filesystem::is_directory(bundle, ec))
        return make_error(bundle.string() + ": not a directory");
    auto paths = TRY(walk(bundle));

    // Declared before the writer so that it outlives it: on an early return, freeing a writer that
    // is still open may flush more bytes through `append`.
    std::vector<std::uint8_t> out;
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    std::unique_ptr<archive, DiskReaderFree> disk(archive_read_disk_new());
    std::unique_ptr<archive_entry_linkresolver, ResolverFree> links(archive_entry_linkresolver_new());
    if (!writer || !disk || !links)
        return make_error("out of memory");
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    // No padding of the last block with zeros after the gzip stream.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    // The strategy depends on the archive format, so the format has to be set before this.
    archive_entry_linkresolver_set_strategy(links.get(), archive_format(writer.get()));
    archive_read_disk_set_symlink_physical(disk.get());
    if (archive_write_open(writer.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK)
        return std::unexpected(writer_error(writer.get()));

    // The empty path stands for the bundle itself; placed first, it makes the top-level
    // directory's entry precede its contents.
    paths.insert(paths.begin(), std::filesystem::path());
    for (const auto& relative : paths) {
        auto source = relative.empty() ? bundle : bundle / relative;
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        auto name = relative.empty() ? top_name : top_name + "/" + relative.string();
        // The disk reader finds the file by this source path; the name stored in the archive is
        // set separately below.
        archive_entry_copy_sourcepath(entry.get(), source.c_str());
        // The link itself, never what it points at (libarchive would stat through it).
        struct stat info {};
        if (::lstat(source.c_str(), &info) != 0)
            return make_error(source.string() + ": " + std::strerror(errno));
        if (archive_read_disk_entry_from_file(disk.get(), entry.get(), -1, &info) != ARCHIVE_OK)
            return make_error(
                source.string() + ": " +
                (archive_error_string(disk.get()) ? archive_error_string(disk.get()) : "cannot be read"));
        archive_entry_copy_pathname(entry.get(), name.c_str());
        // Owner, group and the fields cleared below may be filled in by the disk reader, so the
        // clearing has to come after it.
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        archive_entry_copy_uname(entry.get(), "");
        archive_entry_copy_gname(entry.get(), "");
        // Drop what the pax writer would add beyond the plain tar fields.
        archive_entry_acl_clear(entry.get());
        archive_entry_xattr_clear(entry.get());
        archive_entry_set_fflags(entry.get(), 0, 0);

        archive_entry* linked = entry.get();
        archive_entry* spare = nullptr;
        archive_entry_linkify(links.get(), &linked, &spare);
        // With the tar strategy `linked` stays this entry (a later hard link comes back with
        // its target set and no contents, the first one is written in full) and `spare`
        // stays empty.
        if (!linked)
            continue;
        la_int64_t size = archive_entry_size(linked);
        bool has_contents = archive_entry_filetype(linked) == AE_IFREG && !archive_entry_hardlink(linked);
        // lstat gives directories and symbolic links a size too, often 4096 for a directory. With
        // no contents to follow, the header must say zero.
        if (!has_contents) {
            archive_entry_set_size(linked, 0);
            size = 0;
        }
        // A warning also stops the packing here, since only ARCHIVE_OK passes.
        if (archive_write_header(writer.get(), linked) != ARCHIVE_OK)
            return std::unexpected(writer_error(writer.get()));
        if (size > 0)
            TRY_VOID(write_contents(writer.get(), source, size));
    }
    // Closing writes the end of the tar archive and flushes the gzip stream into `out`, so its
    // result must be checked before the bytes are returned.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return std::unexpected(writer_error(writer.get()));
    return out;
}

} // namespace orvane::update
