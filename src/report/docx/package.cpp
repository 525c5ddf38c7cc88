// report/docx/package.cpp: the ZIP archive of the package parts, written with libzip into memory.
// The one file that includes zip.h. The parts libzip would deflate are deflated here with zlib as
// libzip reads them, so that each piece of text is read from memory once.
#include "report/docx/package.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>

#include "base/huge_page_heap.hpp"

namespace kx::report {

namespace {

bool ends_with_png(std::string_view name) { return name.ends_with(".png"); }

// Mode 0644 on a regular file, in the high half of the external attributes as Unix archivers write it.
constexpr zip_uint32_t unix_file_attributes = 0100644u << 16;
constexpr zip_uint16_t dos_date_1980_01_01 = 0x0021;  // day 1, month 1, year 1980 + 0
constexpr int deflate_level = 6;
// Fixed sizes of the ZIP records around the entries' names and data (no extra fields, no comments).
constexpr std::uint64_t local_header_bytes = 30;
constexpr std::uint64_t central_record_bytes = 46;
constexpr std::uint64_t end_record_bytes = 22;
// The finished archive's offsets and sizes must fit 32 bits.
constexpr zip_uint64_t max_archive_bytes = 0xFFFFFFFFu;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFreer {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using SourcePtr = std::unique_ptr<zip_source_t, SourceFreer>;

ReportError document_error(std::string message) { return ReportError{ReportError::Document{std::move(message)}}; }
ReportError archive_error(zip_t* archive) { return document_error(zip_error_strerror(zip_get_error(archive))); }

// libzip's message for one of its error codes.
std::string zip_error_strerror_of(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

// A deflated part as libzip reads it: the text (one or more pieces, read in place) is deflated as a raw
// stream straight into libzip's read buffer, and the stat reports the part as deflated already, so that
// libzip writes the bytes as they come. Each piece is fed to the deflater in slices whose CRC-32 is
// taken just before the deflater copies them, while they are in the cache, and the slices are never
// copied anywhere else. Once the stream is finished, the stat adds the CRC and the compressed size.
class DeflatedPart {
public:
    DeflatedPart(z_stream& stream, std::span<const std::string_view> pieces)
        : stream_(stream), pieces_(pieces.begin(), pieces.end()) {
        for (std::string_view piece : pieces_) size_ += piece.size();
        zip_error_init(&error_);
    }
    DeflatedPart(const DeflatedPart&) = delete;
    DeflatedPart& operator=(const DeflatedPart&) = delete;
    ~DeflatedPart() { zip_error_fini(&error_); }

    std::uint64_t size() const { return size_; }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<DeflatedPart*>(self)->handle(data, length, command);
    }

private:
    // Small enough to stay in the first-level cache between the CRC and the deflater's copy.
    static constexpr std::size_t slice_bytes = 16 * 1024;

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN: return open();
        case ZIP_SOURCE_READ: return read(static_cast<Bytef*>(data), length);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: return stat(data, length);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE: return 0;  // owned by write_docx_package
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
        default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    zip_int64_t open() {
        if (deflateReset(&stream_) != Z_OK) return fail();
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        crc_ = crc32_z(0, nullptr, 0);
        piece_ = 0;
        offset_ = 0;
        compressed_ = 0;
        finished_ = false;
        return 0;
    }

    zip_int64_t read(Bytef* out, zip_uint64_t length) {
        if (finished_ || length == 0) return 0;
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(std::min<zip_uint64_t>(length, 1u << 30));
        const uInt room = stream_.avail_out;
        while (stream_.avail_out > 0) {
            if (stream_.avail_in == 0) next_slice();
            const bool last = stream_.avail_in == 0;  // every piece handed over
            const int status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                finished_ = true;
                break;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) return fail();
        }
        const uInt written = room - stream_.avail_out;
        compressed_ += written;
        return written;
    }

    // The next slice of the pieces as the deflater's input, its CRC taken on the way.
    void next_slice() {
        while (piece_ < pieces_.size() && offset_ == pieces_[piece_].size()) {
            ++piece_;
            offset_ = 0;
        }
        if (piece_ == pieces_.size()) return;
        const std::string_view piece = pieces_[piece_];
        const std::size_t take = std::min(slice_bytes, piece.size() - offset_);
        const auto* slice = reinterpret_cast<const Bytef*>(piece.data() + offset_);
        crc_ = crc32_z(crc_, slice, take);
        stream_.next_in = const_cast<Bytef*>(slice);  // zlib's interface is not const; it only reads
        stream_.avail_in = static_cast<uInt>(take);
        offset_ += take;
    }

    zip_int64_t stat(void* data, zip_uint64_t length) {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr) return -1;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = size_;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        if (finished_) {
            st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            st->crc = static_cast<zip_uint32_t>(crc_);
            st->comp_size = compressed_;
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t fail() {
        zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
        return -1;
    }

    z_stream& stream_;  // one deflater for every part: parts are read one after the other
    std::vector<std::string_view> pieces_;
    std::uint64_t size_ = 0;
    std::size_t piece_ = 0;
    std::size_t offset_ = 0;
    uLong crc_ = 0;
    std::uint64_t compressed_ = 0;
    bool finished_ = false;
    zip_error_t error_;
};

// The raw deflate stream the parts share: level 6 (libzip's default would be 9: on a 400 MB body 2.0 s
// against 6.0 s for 8 % fewer bytes), zlib's default memory level and strategy.
class Deflater {
public:
    Deflater() {
        ready_ = deflateInit2(&stream_, deflate_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// One entry, added with the package's fixed options; `source` is handed to the archive on success.
std::expected<void, ReportError> add_entry(zip_t* archive, std::string_view name, zip_source_t* source,
                                           std::uint64_t size) {
    if (source == nullptr) return std::unexpected(archive_error(archive));
    SourcePtr owned(source);
    const bool stored = ends_with_png(name);
    if (!detail::entry_fits_without_zip64(size, stored))
        return std::unexpected(document_error(std::string(name) + " is too large for an archive without ZIP64"));
    const std::string name_text(name);
    const zip_int64_t index = zip_file_add(archive, name_text.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) return std::unexpected(archive_error(archive));
    owned.release();
    const auto entry = static_cast<zip_uint64_t>(index);
    const zip_int32_t method = stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive, entry, method, stored ? 0 : deflate_level) != 0 ||
        zip_file_set_dostime(archive, entry, 0, dos_date_1980_01_01, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, unix_file_attributes) != 0)
        return std::unexpected(archive_error(archive));
    return {};
}

// A part deflated here as libzip reads it; `parts` keeps the source's state alive past zip_close.
std::expected<void, ReportError> add_deflated_entry(zip_t* archive, std::string_view name,
                                                    std::span<const std::string_view> pieces, z_stream& stream,
                                                    std::vector<std::unique_ptr<DeflatedPart>>& parts) {
    parts.push_back(std::make_unique<DeflatedPart>(stream, pieces));
    DeflatedPart& part = *parts.back();
    return add_entry(archive, name, zip_source_function(archive, &DeflatedPart::callback, &part), part.size());
}

// The archive's bytes, written by libzip straight into the vector that write_docx_package returns: a
// seekable, writable source over one vector, reserved up front for the largest archive the entries can
// make, so that it never moves while it fills and each page of it is touched once, by the bytes written.
class ArchiveSink {
public:
    ArchiveSink() { zip_error_init(&error_); }
    ArchiveSink(const ArchiveSink&) = delete;
    ArchiveSink& operator=(const ArchiveSink&) = delete;
    ~ArchiveSink() { zip_error_fini(&error_); }

    // Room for `bytes` without moving; a large reservation is offered to the kernel for 2 MiB pages, so
    // that filling it takes a few page faults instead of one per 4 KiB. Only the capacity is reserved:
    // pages the archive does not reach are never touched.
    void reserve(std::uint64_t bytes) {
        if (bytes > bytes_.max_size()) return;
        try {
            bytes_.reserve(static_cast<std::size_t>(bytes));
        } catch (const std::bad_alloc&) {
            return;  // no room to set aside: the vector grows as it fills instead
        }
        base::advise_huge_pages(bytes_.data(), bytes_.capacity());
    }

    std::vector<std::uint8_t> take() { return std::move(bytes_); }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ArchiveSink*>(self)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN: read_at_ = 0; return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t left = read_at_ < bytes_.size() ? bytes_.size() - read_at_ : 0;
            const std::size_t count = static_cast<std::size_t>(std::min<zip_uint64_t>(length, left));
            std::copy_n(bytes_.data() + read_at_, count, static_cast<std::uint8_t*>(data));
            read_at_ += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
            if (st == nullptr) return -1;
            st->valid |= ZIP_STAT_SIZE;
            st->size = bytes_.size();
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE: return 0;  // owned by write_docx_package
        case ZIP_SOURCE_SEEK: return seek(read_at_, data, length);
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(read_at_);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            bytes_.clear();  // keeps the reservation
            write_at_ = 0;
            return 0;
        case ZIP_SOURCE_COMMIT_WRITE: return 0;
        case ZIP_SOURCE_WRITE: return write(static_cast<const std::uint8_t*>(data), length);
        case ZIP_SOURCE_SEEK_WRITE: return seek(write_at_, data, length);
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(write_at_);
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    // Over what is written already (libzip goes back to complete a local header), then appended.
    zip_int64_t write(const std::uint8_t* data, zip_uint64_t length) {
        if (length > static_cast<zip_uint64_t>(std::numeric_limits<zip_int64_t>::max()) ||
            length > bytes_.max_size() - write_at_) {
            zip_error_set(&error_, ZIP_ER_MEMORY, 0);
            return -1;
        }
        const std::size_t count = static_cast<std::size_t>(length);
        const std::size_t over = std::min(count, bytes_.size() - write_at_);
        try {
            bytes_.insert(bytes_.end(), data + over, data + count);
        } catch (const std::bad_alloc&) {
            zip_error_set(&error_, ZIP_ER_MEMORY, 0);
            return -1;
        }
        std::copy_n(data, over, bytes_.data() + write_at_);
        write_at_ += count;
        return static_cast<zip_int64_t>(count);
    }

    // A position within the bytes written, from libzip's seek arguments.
    zip_int64_t seek(std::size_t& position, void* data, zip_uint64_t length) {
        const zip_int64_t to = zip_source_seek_compute_offset(position, bytes_.size(), data, length, &error_);
        if (to < 0) return -1;
        position = static_cast<std::size_t>(to);
        return 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t read_at_ = 0;
    std::size_t write_at_ = 0;
    zip_error_t error_;
};

}  // namespace

namespace detail {

bool entry_fits_without_zip64(std::uint64_t size, bool stored) {
    // libzip reserves a ZIP64 field for a deflated entry once the deflated size could reach 4 GiB.
    constexpr std::uint64_t max_deflated_entry_bytes = 4'293'656'963u;
    return stored ? size < 0xFFFFFFFFu : size <= max_deflated_entry_bytes;
}

}  // namespace detail

std::expected<std::vector<std::uint8_t>, ReportError> write_docx_package(std::string_view body_markup,
                                                                        std::span<const MediaFile> media,
                                                                        const DocumentProperties& properties) {
    // The parts that libzip reads in place, and the deflater with the state of every deflated part, must
    // outlive zip_close (and the archive, which holds the sources, when it is discarded on a failure).
    const std::string core = build_core_xml(properties);
    const std::string footer = build_footer_xml(properties.title);
    const std::string rels = build_document_rels(media);
    std::vector<std::string> media_names;
    media_names.reserve(media.size());
    for (const MediaFile& file : media) media_names.push_back("word/media/" + file.name);
    Deflater deflater;
    if (!deflater.ready()) return std::unexpected(document_error(zip_error_strerror_of(ZIP_ER_MEMORY)));
    std::vector<std::unique_ptr<DeflatedPart>> parts;

    ArchiveSink sink;

    zip_error_t error;
    zip_error_init(&error);
    SourcePtr output(zip_source_function_create(&ArchiveSink::callback, &sink, &error));
    if (!output) {
        ReportError failure = document_error(zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::unexpected(failure);
    }
    ArchivePtr archive(zip_open_from_source(output.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        ReportError failure = document_error(zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::unexpected(failure);
    }
    zip_error_fini(&error);
    // The archive now holds the output source too; each of the two references is dropped once.
    zip_source_keep(output.get());
    zip_t* const za = archive.get();

    // The largest archive the entries can make: local header and central directory record with the
    // name each, the data at its worst (zlib's bound for a deflated part), and the end record.
    std::uint64_t archive_bound = end_record_bytes;
    const auto count_entry = [&](std::string_view name, std::uint64_t data_bound) {
        archive_bound += local_header_bytes + central_record_bytes + 2 * name.size() + data_bound;
    };
    const auto text_entry = [&](std::string_view name, std::initializer_list<std::string_view> pieces) {
        std::uint64_t size = 0;
        for (std::string_view piece : pieces) size += piece.size();
        count_entry(name, deflateBound(&deflater.stream(), size));
        return add_deflated_entry(za, name, pieces, deflater.stream(), parts);
    };
    std::expected<void, ReportError> added = text_entry("[Content_Types].xml", {content_types_xml});
    if (added) added = text_entry("_rels/.rels", {package_rels_xml});
    if (added) added = text_entry("docProps/core.xml", {core});
    if (added) added = text_entry("docProps/app.xml", {app_xml});
    // The fixed start, the caller's body (read in place, never copied) and the fixed end.
    if (added) added = text_entry("word/document.xml", {document_start, body_markup, document_end});
    if (added) added = text_entry("word/styles.xml", {styles_xml});
    if (added) added = text_entry("word/settings.xml", {settings_xml});
    if (added) added = text_entry("word/footer1.xml", {footer});
    if (added) added = text_entry("word/_rels/document.xml.rels", {rels});
    for (std::size_t i = 0; added && i < media.size(); ++i) {
        const std::string_view bytes = media_bytes(media[i]);
        if (ends_with_png(media_names[i])) {
            count_entry(media_names[i], bytes.size());
            added = add_entry(za, media_names[i], zip_source_buffer(za, bytes.data(), bytes.size(), 0), bytes.size());
        } else
            added = text_entry(media_names[i], {bytes});
    }
    if (!added) return std::unexpected(added.error());

    sink.reserve(archive_bound);
    if (zip_close(za) != 0) return std::unexpected(archive_error(za));
    archive.release();  // zip_close freed it
    std::vector<std::uint8_t> bytes = sink.take();
    if (bytes.size() > max_archive_bytes)
        return std::unexpected(document_error("the document is too large for an archive without ZIP64"));
    return bytes;
}

}  // namespace kx::report
