// report/docx/parts.hpp: the texts of the DOCX package's parts: the fixed parts byte for byte, the start and
// end of the document part, and the parts made from the document's properties and its media.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

/// The fixed start and end of "word/document.xml", around the body markup: the namespaces, and the A4
/// section with its footer.
extern const std::string_view document_start;
extern const std::string_view document_end;

/// "docProps/core.xml": title, subject, creator and description (escaped), each element present.
std::string build_core_xml(const DocumentProperties& properties);

/// "word/footer1.xml": the text (escaped) at the left, "Page {PAGE} of {NUMPAGES}" at the right.
std::string build_footer_xml(std::string_view footer_text);

/// "word/_rels/document.xml.rels": styles, settings and footer, then one image relationship per
/// media file in list order.
std::string build_document_rels(std::span<const MediaFile> media);

}  // namespace kx::report
