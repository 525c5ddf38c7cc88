// report/docx/package.hpp: the report's DOCX file: the body markup, the figure media and the document
// properties packed into a WordprocessingML package (a ZIP archive built in memory).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/report_error.hpp"

namespace kx::report {

/// One image of a figure, stored as "word/media/{name}" and referenced by its relationship id. The data
/// is the renderer's PNG bytes or the drawing's SVG text, each moved in as it came: a large model's
/// figures hold about a megabyte of SVG each, so neither is copied into the other's type.
struct MediaFile {
    std::string name;             // "figure{n}.png" or "figure{n}.svg"
    std::string relationship_id;  // "rIdPng{n}" or "rIdSvg{n}"
    std::variant<std::vector<std::uint8_t>, std::string> data;
};

/// The media file's bytes, whichever form they are held in.
std::string_view media_bytes(const MediaFile& file);

/// The core properties of the document; any of them may be empty.
struct DocumentProperties {
    std::string title;
    std::string subject;
    std::string creator;
    std::string description;
};

/// The constant parts of every package, byte for byte.
extern const std::string_view content_types_xml;  // "[Content_Types].xml"
extern const std::string_view package_rels_xml;   // "_rels/.rels"
extern const std::string_view app_xml;            // "docProps/app.xml"
extern const std::string_view styles_xml;         // "word/styles.xml"
extern const std::string_view settings_xml;       // "word/settings.xml"

/// "word/footer1.xml": the text (escaped) at the left, "Page {PAGE} of {NUMPAGES}" at the right.
std::string build_footer_xml(std::string_view footer_text);

/// "word/_rels/document.xml.rels": styles, settings and footer, then one image relationship per
/// media file in list order.
std::string build_document_rels(std::span<const MediaFile> media);

/// The package bytes: nine fixed entries ("[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
/// "docProps/app.xml", "word/document.xml", "word/styles.xml", "word/settings.xml", "word/footer1.xml",
/// "word/_rels/document.xml.rels"), then "word/media/{name}" per media file. PNG media are stored, all
/// else deflated; every entry is dated 1980-01-01 00:00 with Unix mode 0644, so equal input gives equal
/// bytes. Fails with `Document` when the archive writer fails or an entry or the archive would need
/// ZIP64. The body is read in place, never copied.
std::expected<std::vector<std::uint8_t>, ReportError> write_docx_package(std::string_view body_markup,
                                                                        std::span<const MediaFile> media,
                                                                        const DocumentProperties& properties);

namespace detail {

/// The largest entry the archive takes without ZIP64: a deflated entry of more than 4,293,656,963
/// bytes gets a ZIP64 field from the writer (its worst-case deflated size passes 4 GiB); a stored one
/// must stay below 0xFFFFFFFF.
bool entry_fits_without_zip64(std::uint64_t size, bool stored);

}  // namespace detail

}  // namespace kx::report
