#include "update/archive_extract.h"

#include "update/archive_library.h"
#include "update/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <vector>
#include <zlib.h>

namespace orvane::update {

namespace {

// Feeds libarchive the tar bytes as they are inflated, so the archive is never held twice.
class GzipSource {
  public:
    GzipSource(const ArchiveLibrary& la, std::span<const std::uint8_t> input) : m_la(la), m_input(input) {}
    ~GzipSource() {
        if (m_started)
            inflateEnd(&m_stream);
    }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    // The next piece of tar bytes; 0 at the end; -1 with the error set on `reader`.
    la_ssize_t read(archive* reader, const void** buffer) {
        if (m_finished)
            return 0;
        if (!m_started) {
            // A gzip member starts with its magic bytes and the deflate method.
            if (m_input.size() < 10 || m_input[0] != 0x1f || m_input[1] != 0x8b || m_input[2] != 8)
                return fail(reader, "invalid gzip header");
            if (inflateInit2(&m_stream, 16 + MAX_WBITS) != Z_OK)
                return fail(reader, "out of memory");
            m_started = true;
        }
        m_stream.next_out = m_out.data();
        m_stream.avail_out = static_cast<uInt>(m_out.size());
        while (m_stream.avail_out == m_out.size()) {
            if (m_stream.avail_in == 0 && m_offset < m_input.size()) {
                size_t piece = std::min<size_t>(m_input.size() - m_offset, UINT_MAX);
                m_stream.next_in = const_cast<Bytef*>(m_input.data() + m_offset);
                m_stream.avail_in = static_cast<uInt>(piece);
                m_offset += piece;
            }
            int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                // One member; whatever follows it is not read.
                m_finished = true;
                break;
            }
            if (result == Z_DATA_ERROR) {
                std::string_view why = m_stream.msg ? m_stream.msg : "";
                return fail(reader, why.find("header") != std::string_view::npos ? "invalid gzip header"
                                                                                 : "corrupt deflate stream");
            }
            if (result == Z_MEM_ERROR)
                return fail(reader, "out of memory");
            if (result == Z_BUF_ERROR && m_stream.avail_in == 0 && m_offset == m_input.size())
                return fail(reader, "unexpected end of file");
        }
        *buffer = m_out.data();
        return static_cast<la_ssize_t>(m_out.size() - m_stream.avail_out);
    }

    static la_ssize_t read_callback(archive* reader, void* self, const void** buffer) {
        return static_cast<GzipSource*>(self)->read(reader, buffer);
    }

  private:
    la_ssize_t fail(archive* reader, const char* text) {
        m_la.set_error(reader, EILSEQ, "%s", text);
        return -1;
    }

    const ArchiveLibrary& m_la;
    std::span<const std::uint8_t> m_input;
    size_t m_offset = 0;
    z_stream m_stream{};
    std::vector<Bytef> m_out = std::vector<Bytef>(size_t{1} << 17);
    bool m_started = false;
    bool m_finished = false;
};

struct ArchiveFree {
    const ArchiveLibrary* la;
    void operator()(archive* a) const { la->read_free(a); }
};
struct DiskFree {
    const ArchiveLibrary* la;
    void operator()(archive* a) const { la->write_free(a); }
};

Error archive_error(const ArchiveLibrary& la, archive* a, const char* fallback) {
    const char* text = la.error_string(a);
    return Error(text && *text ? text : fallback);
}

bool fine(la_ssize_t status) {
    return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

// A data write that did not land whole. The disk writer reports a failed write(2) (a full
// disk, say) only as a warning, and a warning here would leave a truncated file in the
// bundle; so only a clean write counts, and the system's reason is named.
Error write_failed(const ArchiveLibrary& la, archive* disk) {
    std::string text = archive_error(la, disk, "the entry cannot be written").message;
    if (int code = la.error_number(disk); code > 0)
        text += ": " + os_error_text(code);
    return Error(std::move(text));
}

Error outside(std::string_view path) {
    return Error("The archive entry `" + std::string(path) + "` would land outside the extraction directory");
}

// Paths through a symbolic link and ".." are refused by libarchive itself as well; the
// place check above it keeps the rule visible and covers hard-link targets.
constexpr int kDiskOptions = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                             ARCHIVE_EXTRACT_SECURE_NODOTDOT;

} // namespace

Result<std::string> entry_place(std::string_view entry_path) {
    if (entry_path.starts_with('/'))
        return std::unexpected(outside(entry_path));
    std::string place;
    bool first = true;
    size_t at = 0;
    while (at <= entry_path.size()) {
        size_t end = entry_path.find('/', at);
        if (end == std::string_view::npos)
            end = entry_path.size();
        auto part = entry_path.substr(at, end - at);
        at = end + 1;
        if (part == "..")
            return std::unexpected(outside(entry_path));
        if (first) {
            first = false;
            continue;
        }
        if (part.empty() || part == ".")
            continue;
        if (!place.empty())
            place += '/';
        place += part;
    }
    return place;
}

Result<void> extract_bundle_archive(std::span<const std::uint8_t> bytes,
                                    const std::filesystem::path& directory) {
    std::error_code ec;
    // libarchive refuses paths through symbolic links, so the base itself must have none.
    auto base = std::filesystem::canonical(directory, ec);
    if (ec)
        return make_error(ec.message());

    const ArchiveLibrary& la = *TRY(archive_library());
    GzipSource source(la, bytes);
    std::unique_ptr<archive, ArchiveFree> reader(la.read_new(), ArchiveFree{&la});
    std::unique_ptr<archive, DiskFree> disk(la.write_disk_new(), DiskFree{&la});
    if (!reader || !disk)
        return make_error("out of memory");
    la.read_set_format(reader.get(), ARCHIVE_FORMAT_TAR);
    la.write_disk_set_options(disk.get(), kDiskOptions);
    if (la.read_open(reader.get(), &source, nullptr, &GzipSource::read_callback, nullptr) != ARCHIVE_OK)
        return std::unexpected(archive_error(la, reader.get(), "the archive cannot be read"));

    bool any = false;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = la.read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_RETRY (a damaged header) counts as a failure too: nothing is skipped over.
        if (!fine(status))
            return std::unexpected(archive_error(la, reader.get(), "the archive cannot be read"));
        any = true;
        std::string path = la.entry_pathname(entry) ? la.entry_pathname(entry) : "";
        auto place = TRY(entry_place(path));
        const char* hardlink = la.entry_hardlink(entry);
        auto type = la.entry_filetype(entry);
        if (!hardlink && type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK)
            continue;
        if (place.empty() && (hardlink || type != AE_IFDIR))
            return make_error("The archive entry `" + path + "` is not inside the bundle directory");
        la.entry_set_pathname(entry, place.empty() ? base.c_str() : (base / place).c_str());
        if (hardlink) {
            auto target = TRY(entry_place(hardlink));
            if (target.empty())
                return std::unexpected(outside(hardlink));
            la.entry_set_hardlink(entry, (base / target).c_str());
        }
        // Owner, group and others; set-id and sticky bits are not carried over.
        la.entry_set_perm(entry, la.entry_perm(entry) & 0777);
        if (!fine(la.write_header(disk.get(), entry)))
            return std::unexpected(archive_error(la, disk.get(), "the entry cannot be unpacked"));
        if (la.entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                int r = la.read_data_block(reader.get(), &block, &size, &offset);
                if (r == ARCHIVE_EOF)
                    break;
                if (!fine(r))
                    return std::unexpected(archive_error(la, reader.get(), "the archive cannot be read"));
                if (la.write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK)
                    return std::unexpected(write_failed(la, disk.get()));
            }
        }
        if (!fine(la.write_finish_entry(disk.get())))
            return std::unexpected(archive_error(la, disk.get(), "the entry cannot be written"));
    }
    // Directory times and permissions are applied here, after their contents were written.
    if (!fine(la.write_close(disk.get())))
        return std::unexpected(archive_error(la, disk.get(), "the entries cannot be finished"));
    if (!any)
        return make_error("The archive holds no entries");
    return {};
}

} // namespace orvane::update
