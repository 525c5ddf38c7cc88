// report/docx/package.cpp: the package parts and the ZIP archive, written with libzip into memory.
// The one file that includes zip.h.
#include "report/docx/package.hpp"

#include <zip.h>

#include <memory>

#include "report/docx/body.hpp"

namespace kx::report {


const std::string_view content_types_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>\n"
    "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>\n"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>\n"
    "<Override PartName=\"/word/footer1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>\n"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>\n"
    "</Types>\n";

const std::string_view package_rels_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>\n"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/>\n"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>\n"
    "</Relationships>\n";

const std::string_view app_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Kestrelix 0.1.0</Application></Properties>\n";

const std::string_view settings_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:updateFields w:val=\"true\"/><w:defaultTabStop w:val=\"709\"/>"
    "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
    "w:val=\"15\"/></w:compat></w:settings>\n";

// Elements within a style follow the schema order: name, basedOn, next, qFormat, pPr (keepNext,
// pageBreakBefore, pBdr, spacing, ind, jc, outlineLvl), rPr (b, i, color, sz, szCs), tblPr, tblStylePr.
const std::string_view styles_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" "
    "w:cs=\"Calibri\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"en-GB\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"80\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>\n"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
    "</w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Subtitle\"/><w:qFormat/><w:pPr><w:spacing w:before=\"2400\" w:after=\"200\"/></w:pPr>"
    "<w:rPr><w:b/><w:color w:val=\"1F3864\"/><w:sz w:val=\"52\"/><w:szCs w:val=\"52\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:qFormat/><w:pPr><w:spacing w:after=\"600\"/></w:pPr><w:rPr><w:color w:val=\"404040\"/>"
    "<w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:pageBreakBefore/><w:pBdr><w:bottom "
    "w:val=\"single\" w:sz=\"8\" w:space=\"2\" w:color=\"1F3864\"/></w:pBdr><w:spacing w:before=\"240\" "
    "w:after=\"160\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"1F3864\"/>"
    "<w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before=\"280\" w:after=\"120\"/>"
    "<w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"1F3864\"/><w:sz w:val=\"26\"/>"
    "<w:szCs w:val=\"26\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before=\"200\" w:after=\"80\"/>"
    "<w:outlineLvl w:val=\"2\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"2F5496\"/><w:sz w:val=\"22\"/>"
    "<w:szCs w:val=\"22\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOCHeading\"><w:name w:val=\"TOC Heading\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"240\" "
    "w:after=\"160\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"1F3864\"/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/>"
    "</w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"60\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC2\"><w:name w:val=\"toc 2\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"40\"/><w:ind w:left=\"220\"/></w:pPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Note\"><w:name w:val=\"Note\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:i/><w:color w:val=\"595959\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Warning\"><w:name w:val=\"Warning\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:b/><w:color w:val=\"C00000\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Figure\"><w:name w:val=\"Figure\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:keepNext/><w:spacing w:before=\"120\" w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:after=\"240\"/><w:jc w:val=\"center\"/></w:pPr>"
    "<w:rPr><w:i/><w:color w:val=\"404040\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableText\"><w:name w:val=\"Table Text\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
    "<w:rPr><w:sz w:val=\"17\"/><w:szCs w:val=\"17\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableHeader\"><w:name w:val=\"Table Header\"/>"
    "<w:basedOn w:val=\"TableText\"/><w:pPr><w:keepNext/></w:pPr><w:rPr><w:b/><w:color w:val=\"FFFFFF\"/>"
    "</w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableGap\"><w:name w:val=\"Table Gap\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"120\" w:line=\"120\" w:lineRule=\"exact\"/></w:pPr><w:rPr><w:sz w:val=\"8\"/>"
    "</w:rPr></w:style>\n"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
    "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>\n"
    "<w:style w:type=\"table\" w:styleId=\"ReportTable\"><w:name w:val=\"Report Table\"/>"
    "<w:basedOn w:val=\"TableNormal\"/><w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"8EA9DB\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"8EA9DB\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"8EA9DB\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"8EA9DB\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"8EA9DB\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"8EA9DB\"/></w:tblBorders>"
    "<w:tblCellMar><w:top w:w=\"28\" w:type=\"dxa\"/><w:left w:w=\"85\" w:type=\"dxa\"/>"
    "<w:bottom w:w=\"28\" w:type=\"dxa\"/><w:right w:w=\"85\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>\n"
    "<w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"1F3864\"/></w:tcPr>"
    "</w:tblStylePr><w:tblStylePr w:type=\"band1Horz\"><w:tcPr><w:shd w:val=\"clear\" w:color=\"auto\" "
    "w:fill=\"EEF2FA\"/></w:tcPr></w:tblStylePr></w:style>\n"
    "</w:styles>\n";

namespace {

constexpr std::string_view document_start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";

// A4 portrait, 2 cm margins, header and footer 1 cm from the edge.
constexpr std::string_view document_end =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" w:footer=\"567\" "
    "w:gutter=\"0\"/></w:sectPr></w:body></w:document>\n";

std::string footer_field(std::string_view instruction) {
    std::string out = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> ";
    out += instruction;
    out += " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    return out;
}

std::string build_core_xml(const DocumentProperties& properties) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    const auto element = [&](std::string_view tag, std::string_view text) {
        out += '<';
        out += tag;
        out += '>';
        out += escape_xml_text(text);
        out += "</";
        out += tag;
        out += '>';
    };
    element("dc:title", properties.title);
    element("dc:subject", properties.subject);
    element("dc:creator", properties.creator);
    element("dc:description", properties.description);
    out += "</cp:coreProperties>\n";
    return out;
}

bool ends_with_png(std::string_view name) { return name.ends_with(".png"); }

// Mode 0644 on a regular file, in the high half of the external attributes as Unix archivers write it.
constexpr zip_uint32_t unix_file_attributes = 0100644u << 16;
constexpr zip_uint16_t dos_date_1980_01_01 = 0x0021;  // day 1, month 1, year 1980 + 0
// Level 6 rather than libzip's default, which is 9: on a 400 MB body, 2.0 s against 6.0 s for 8 % more
// bytes.
constexpr zip_uint32_t deflate_level = 6;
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

std::expected<void, ReportError> add_text_entry(zip_t* archive, std::string_view name, std::string_view text) {
    return add_entry(archive, name, zip_source_buffer(archive, text.data(), text.size(), 0), text.size());
}

// Reads the finished archive out of the in-memory source.
std::expected<std::vector<std::uint8_t>, ReportError> read_source(zip_source_t* source) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        return std::unexpected(document_error(zip_error_strerror(zip_source_error(source))));
    if (stat.size > max_archive_bytes)
        return std::unexpected(document_error("the document is too large for an archive without ZIP64"));
    if (zip_source_open(source) != 0)
        return std::unexpected(document_error(zip_error_strerror(zip_source_error(source))));
    std::vector<std::uint8_t> bytes(stat.size);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const zip_int64_t read = zip_source_read(source, bytes.data() + filled, bytes.size() - filled);
        if (read <= 0) break;
        filled += static_cast<std::size_t>(read);
    }
    zip_source_close(source);
    if (filled != bytes.size()) return std::unexpected(document_error(zip_error_strerror(zip_source_error(source))));
    return bytes;
}

}  // namespace

namespace detail {

bool entry_fits_without_zip64(std::uint64_t size, bool stored) {
    // libzip reserves a ZIP64 field for a deflated entry once the deflated size could reach 4 GiB.
    constexpr std::uint64_t max_deflated_entry_bytes = 4'293'656'963u;
    return stored ? size < 0xFFFFFFFFu : size <= max_deflated_entry_bytes;
}

}  // namespace detail

std::string build_footer_xml(std::string_view footer_text) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:p><w:pPr><w:pStyle w:val=\"Note\"/><w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" "
        "w:color=\"8EA9DB\"/></w:pBdr><w:tabs><w:tab w:val=\"right\" w:pos=\"9638\"/></w:tabs></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">";
    out += escape_xml_text(footer_text);
    out += "</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t xml:space=\"preserve\">Page </w:t></w:r>";
    out += footer_field("PAGE");
    out += "<w:r><w:t xml:space=\"preserve\"> of </w:t></w:r>";
    out += footer_field("NUMPAGES");
    out += "</w:p></w:ftr>\n";
    return out;
}

std::string build_document_rels(std::span<const MediaFile> media) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rIdSettings\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
        "<Relationship Id=\"rIdFooter\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>";
    for (const MediaFile& file : media) {
        out += "<Relationship Id=\"";
        out += escape_xml_text(file.relationship_id);
        out += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/";
        out += escape_xml_text(file.name);
        out += "\"/>";
    }
    out += "</Relationships>\n";
    return out;
}

std::string_view media_bytes(const MediaFile& file) {
    if (const auto* png = std::get_if<std::vector<std::uint8_t>>(&file.data))
        return {reinterpret_cast<const char*>(png->data()), png->size()};
    return std::get<std::string>(file.data);
}

std::expected<std::vector<std::uint8_t>, ReportError> write_docx_package(std::string_view body_markup,
                                                                        std::span<const MediaFile> media,
                                                                        const DocumentProperties& properties) {
    // The parts that libzip reads in place must outlive zip_close.
    const std::string core = build_core_xml(properties);
    const std::string footer = build_footer_xml(properties.title);
    const std::string rels = build_document_rels(media);
    std::vector<std::string> media_names;
    media_names.reserve(media.size());
    for (const MediaFile& file : media) media_names.push_back("word/media/" + file.name);

    zip_error_t error;
    zip_error_init(&error);
    SourcePtr output(zip_source_buffer_create(nullptr, 0, 0, &error));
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
    // The archive now holds the output source; one more reference keeps it alive past zip_close.
    zip_source_keep(output.get());
    zip_t* const za = archive.get();

    // word/document.xml is the fixed start, the caller's body and the fixed end, read as three fragments.
    zip_buffer_fragment_t document[3] = {
        {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(document_start.data())), document_start.size()},
        {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(body_markup.data())), body_markup.size()},
        {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(document_end.data())), document_end.size()},
    };
    const std::uint64_t document_size = document_start.size() + body_markup.size() + document_end.size();

    std::expected<void, ReportError> added = add_text_entry(za, "[Content_Types].xml", content_types_xml);
    if (added) added = add_text_entry(za, "_rels/.rels", package_rels_xml);
    if (added) added = add_text_entry(za, "docProps/core.xml", core);
    if (added) added = add_text_entry(za, "docProps/app.xml", app_xml);
    if (added)
        added = add_entry(za, "word/document.xml", zip_source_buffer_fragment(za, document, 3, 0), document_size);
    if (added) added = add_text_entry(za, "word/styles.xml", styles_xml);
    if (added) added = add_text_entry(za, "word/settings.xml", settings_xml);
    if (added) added = add_text_entry(za, "word/footer1.xml", footer);
    if (added) added = add_text_entry(za, "word/_rels/document.xml.rels", rels);
    for (std::size_t i = 0; added && i < media.size(); ++i) {
        const std::string_view bytes = media_bytes(media[i]);
        added = add_entry(za, media_names[i], zip_source_buffer(za, bytes.data(), bytes.size(), 0), bytes.size());
    }
    if (!added) return std::unexpected(added.error());

    if (zip_close(za) != 0) return std::unexpected(archive_error(za));
    archive.release();  // zip_close freed it
    return read_source(output.get());
}

}  // namespace kx::report
