// report/docx/parts.cpp: the texts of the package parts: the fixed ones byte for byte, and those made from
// the document's properties and media.
#include "report/docx/parts.hpp"

#include "report/docx/body.hpp"

namespace kx::report {

// Each media entry gets its content type from these Default rules by extension, since its name
// ends in ".png" or ".svg", so adding a figure never changes this part. Each fixed XML part needs
// its own Override because the "xml" Default gives only the generic application/xml type. Every
// Override names a part that the package writer always stores.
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

// The package-level relationships link the root to the main document, the core properties and the
// extended properties. The rId1 to rId3 ids only have to be unique within this part, so they
// cannot clash with the ids in "word/_rels/document.xml.rels".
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

// Extended properties that name the producing application. The text is fixed, so it adds nothing
// that varies between runs and equal input still gives equal package bytes.
const std::string_view app_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Kestrelix 0.1.0</Application></Properties>\n";

// The updateFields flag asks the reader to refresh fields when the file opens, which replaces the
// cached "1" that footer_field writes for PAGE and NUMPAGES. The default tab stop is given in
// twentieths of a point.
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

// Everything up to the opening of the body; the caller's body markup goes between this and
// document_end. The declared prefixes (w, r, wp, a, pic) are the only namespaces the body markup
// can use without declaring its own, and figures need r, wp, a and pic. The sectPr in document_end
// must be the body's last child. Its footerReference id "rIdFooter" must match the id that
// build_document_rels gives footer1.xml. Its page and margin values are twips: 1134 twips is 2 cm
// at 567 per cm.
const std::string_view document_start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";

// A4 portrait, 2 cm margins, header and footer 1 cm from the edge.
const std::string_view document_end =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" w:footer=\"567\" "
    "w:gutter=\"0\"/></w:sectPr></w:body></w:document>\n";

namespace {

// Builds one complex field as five runs: begin, the instruction text padded with a space on each
// side, separate, a cached result of "1", and end. For example, "PAGE" becomes the instruction
// text " PAGE ". The cached "1" is what a reader shows until it updates the fields. The
// xml:space="preserve" attribute keeps the padding spaces. The instruction is inserted unescaped,
// so it must already be valid XML text.
std::string footer_field(std::string_view instruction) {
    std::string out = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> ";
    out += instruction;
    out += " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    return out;
}

}  // namespace

// Writes the four Dublin Core and core-property elements in a fixed order: title, subject,
// creator, description. The order does not depend on which values are set.
std::string build_core_xml(const DocumentProperties& properties) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    // Appends to `out` by reference. It always writes the element, so an empty value still gives a
    // pair such as "<dc:title></dc:title>" and never omits the element.
    const auto element = [&](std::string_view tag, std::string_view text) {
        out += '<';
        out += tag;
        out += '>';
        // Escaping the value keeps characters such as '<' or '&' in a title from breaking the
        // part's XML.
        out += escape_xml_text(text);
        out += "</";
        out += tag;
        out += '>';
    };
    // Only the cp and dc namespaces are declared above, so any element added here must use one of
    // those two prefixes.
    element("dc:title", properties.title);
    element("dc:subject", properties.subject);
    element("dc:creator", properties.creator);
    element("dc:description", properties.description);
    out += "</cp:coreProperties>\n";
    return out;
}

// The single footer paragraph uses the Note paragraph style, a thin top border, and one
// right-aligned tab. The tab stop at 9638 twips is the A4 width of 11906 minus the 1134-twip left
// and right margins, so the page numbers end exactly at the right margin.
std::string build_footer_xml(std::string_view footer_text) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:p><w:pPr><w:pStyle w:val=\"Note\"/><w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" "
        "w:color=\"8EA9DB\"/></w:pBdr><w:tabs><w:tab w:val=\"right\" w:pos=\"9638\"/></w:tabs></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">";
    // The footer text is escaped and sits in a run with preserved spaces, so leading or trailing
    // blanks survive. An empty text leaves only the right-hand page numbering.
    out += escape_xml_text(footer_text);
    // The tab run moves the following "Page …" runs to the right tab stop. The literal spaces in
    // "Page " and " of " are kept only because of xml:space="preserve".
    out += "</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t xml:space=\"preserve\">Page </w:t></w:r>";
    // The result renders as "Page n of m" once the reader updates the PAGE and NUMPAGES fields.
    out += footer_field("PAGE");
    out += "<w:r><w:t xml:space=\"preserve\"> of </w:t></w:r>";
    out += footer_field("NUMPAGES");
    out += "</w:p></w:ftr>\n";
    return out;
}

// The ids rIdStyles, rIdSettings and rIdFooter are fixed. The footer id is the one that
// document_end's footerReference points to. Targets are relative to "word/", so "media/{name}"
// resolves to the "word/media/{name}" entry that the package writer stores.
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
    // Writes one image relationship per media file, in list order. Ids are not checked for
    // duplicates here, so each file's relationship_id must be unique and must differ from the
    // three fixed ids.
    for (const MediaFile& file : media) {
        out += "<Relationship Id=\"";
        // Both values pass through escape_xml_text before being placed inside a double-quoted
        // attribute.
        out += escape_xml_text(file.relationship_id);
        out += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/";
        out += escape_xml_text(file.name);
        out += "\"/>";
    }
    out += "</Relationships>\n";
    return out;
}

// Returns a view into the variant's own storage without copying it. The view stays valid only
// while `file` lives and its data is not reassigned.
std::string_view media_bytes(const MediaFile& file) {
    // A byte vector, the PNG form, is viewed as chars through reinterpret_cast. Byte data may be
    // read through char by the language's aliasing rules.
    if (const auto* png = std::get_if<std::vector<std::uint8_t>>(&file.data))
        return {reinterpret_cast<const char*>(png->data()), png->size()};
    // The variant has only two alternatives, so if it does not hold the byte vector it holds the
    // SVG string.
    return std::get<std::string>(file.data);
}

}  // namespace kx::report
