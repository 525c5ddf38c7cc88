// report/docx/body.cpp: body markup from fixed pieces, appended in place; nothing is parsed or re-read.
#include "report/docx/body.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace kx::report {
namespace {

// 9638 twentieths of a point: A4 width 11906 less the two 1134 margins of the page.
constexpr std::uint64_t text_width_twips = 9638;
// Tables with fewer body rows than this keep every row with the next one.
constexpr std::size_t keep_together_row_limit = 15;

constexpr std::string_view toc_marker = "<!--toc-->";

// What a byte does when escaped: 0 copy, 1 an entity or blank, 2 drop, 3 maybe a non-character.
constexpr std::array<std::uint8_t, 256> escape_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 2;
    for (unsigned char c : std::string_view("&<>\"'\t\n\r")) classes[c] = 1;
    classes[0xEF] = 3;
    return classes;
}();

std::string_view replacement(unsigned char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return " ";  // tab, line feed, carriage return
    }
}

// Appends the escaped text. Spans that need nothing are copied whole.
void append_escaped(std::string& out, std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t copied = 0;
    for (std::size_t i = 0; i < size;) {
        const auto byte = static_cast<unsigned char>(data[i]);
        const std::uint8_t kind = escape_classes[byte];
        if (kind == 0) {
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; every other EF sequence is kept.
        std::size_t skip = 1;
        if (kind == 3) {
            if (i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0xBF &&
                (static_cast<unsigned char>(data[i + 2]) & 0xFE) == 0xBE) {
                skip = 3;
            } else {
                ++i;
                continue;
            }
        }
        out.append(data + copied, i - copied);
        if (kind == 1) out += replacement(byte);
        i += skip;
        copied = i;
    }
    out.append(data + copied, size - copied);
}

void append_run(std::string& out, std::string_view text, bool bold) {
    out += bold ? "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" : "<w:r><w:t xml:space=\"preserve\">";
    append_escaped(out, text);
    out += "</w:t></w:r>";
}

void append_decimal(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

enum class RowKind : std::uint8_t { header, plain, bold };

// Everything of a cell up to its text, and everything after it: the cell's markup is
// opening + escaped text + cell_closing.
std::string cell_opening(std::uint32_t width, CellAlignment alignment, RowKind kind, bool keep_with_next) {
    std::string out = "<w:tc><w:tcPr><w:tcW w:w=\"";
    append_decimal(out, width);
    out += "\" w:type=\"dxa\"/>";
    if (kind == RowKind::header) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"1F3864\"/>";
    out += "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"";
    out += kind == RowKind::header ? "TableHeader" : "TableText";
    out += "\"/>";
    if (keep_with_next) out += "<w:keepNext/>";
    out += alignment == CellAlignment::Right ? "<w:jc w:val=\"right\"/>" : "<w:jc w:val=\"left\"/>";
    out += "</w:pPr>";
    out += kind == RowKind::bold ? "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">"
                                 : "<w:r><w:t xml:space=\"preserve\">";
    return out;
}
constexpr std::string_view cell_closing = "</w:t></w:r></w:p></w:tc>";

// The cell openings of one table for one row kind, per column, with and without keep-with-next, made
// once so that a row is three appends per cell.
struct RowOpenings {
    std::vector<std::string> keep;
    std::vector<std::string> loose;
};

RowOpenings row_openings(const std::vector<std::uint32_t>& widths, const std::vector<CellAlignment>& alignments,
                         RowKind kind) {
    RowOpenings openings;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const CellAlignment alignment = i < alignments.size() ? alignments[i] : CellAlignment::Left;
        openings.keep.push_back(cell_opening(widths[i], alignment, kind, true));
        openings.loose.push_back(cell_opening(widths[i], alignment, kind, false));
    }
    return openings;
}

void write_table_row(std::string& out, const std::vector<std::string>& cells, const RowOpenings& openings,
                     RowKind kind, bool keep_with_next) {
    out += kind == RowKind::header ? "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>"
                                   : "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
    const std::vector<std::string>& opening = keep_with_next ? openings.keep : openings.loose;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A cell past the last grid column: width 0, left.
        if (i < opening.size())
            out += opening[i];
        else
            out += cell_opening(0, CellAlignment::Left, kind, keep_with_next);
        append_escaped(out, cells[i]);
        out += cell_closing;
    }
    out += "</w:tr>";
}

std::uint64_t column_weight(const TableSpec& spec, std::size_t column) {
    return column < spec.weights.size() && spec.weights[column] != 0 ? spec.weights[column] : 1;
}

}  // namespace

std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

std::string make_text_run(std::string_view text, bool bold) {
    std::string out;
    append_run(out, text, bold);
    return out;
}

void add_paragraph(DocxBody& body, std::string_view style, std::string_view text) {
    body.xml += "<w:p><w:pPr><w:pStyle w:val=\"";
    body.xml += style;
    body.xml += "\"/></w:pPr>";
    append_run(body.xml, text, false);
    body.xml += "</w:p>";
}

void add_normal_paragraph(DocxBody& body, std::string_view text) { add_paragraph(body, "Normal", text); }

void add_heading(DocxBody& body, std::uint8_t level, std::string_view text) {
    switch (level) {
        case 0: add_paragraph(body, "Title", text); break;
        case 1:
            body.toc.push_back(TocEntry{1, std::string(text)});
            add_paragraph(body, "Heading1", text);
            break;
        case 2: add_paragraph(body, "Heading2", text); break;
        default: add_paragraph(body, "Heading3", text); break;
    }
}

void add_labelled_paragraph(DocxBody& body, std::string_view label, std::string_view text) {
    body.xml += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>";
    append_run(body.xml, label, true);
    append_run(body.xml, text, false);
    body.xml += "</w:p>";
}

void add_page_break(DocxBody& body) { body.xml += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

void add_contents_heading(DocxBody& body) {
    body.xml += "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>";
    body.toc_markers.push_back(body.xml.size());
    body.xml += toc_marker;
}

std::vector<CellAlignment> default_column_alignments(std::size_t count) {
    std::vector<CellAlignment> alignments(count, CellAlignment::Right);
    if (count > 0) alignments[0] = CellAlignment::Left;
    return alignments;
}

TableSpec make_table(std::vector<std::string> headers, std::vector<CellAlignment> alignments) {
    TableSpec spec;
    spec.headers = std::move(headers);
    spec.alignments = std::move(alignments);
    return spec;
}

TableSpec make_numeric_table(std::vector<std::string> headers) {
    std::vector<CellAlignment> alignments = default_column_alignments(headers.size());
    return make_table(std::move(headers), std::move(alignments));
}

std::vector<std::uint32_t> table_column_widths(const TableSpec& spec, std::size_t column_count,
                                               std::uint64_t weight_sum) {
    // 64-bit products: any 32-bit weight times 9638 fits, and the quotient never exceeds 9638 when the
    // sum covers the weights. A zero sum (no caller passes one) is read as 1 rather than divided by.
    const std::uint64_t divisor = std::max<std::uint64_t>(weight_sum, 1);
    std::vector<std::uint32_t> widths;
    widths.reserve(column_count);
    for (std::size_t i = 0; i < column_count; ++i)
        widths.push_back(static_cast<std::uint32_t>(column_weight(spec, i) * text_width_twips / divisor));
    return widths;
}

void add_table(DocxBody& body, const TableSpec& spec) {
    const std::size_t column_count = std::max<std::size_t>(spec.headers.size(), 1);
    std::uint64_t weight_sum = 0;
    for (std::size_t i = 0; i < column_count; ++i) weight_sum += column_weight(spec, i);
    const std::vector<std::uint32_t> widths = table_column_widths(spec, column_count, weight_sum);

    std::string& out = body.xml;
    out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"ReportTable\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/>"
           "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" "
           "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (const std::uint32_t width : widths) {
        out += "<w:gridCol w:w=\"";
        append_decimal(out, width);
        out += "\"/>";
    }
    out += "</w:tblGrid>";

    write_table_row(out, spec.headers, row_openings(widths, spec.alignments, RowKind::header), RowKind::header, true);

    const std::size_t row_count = spec.rows.size() + spec.bold_rows.size();
    std::size_t number = 0;  // 1-based number of the body row being written
    const auto keep_with_next = [&] { return row_count < keep_together_row_limit && number < row_count; };
    if (!spec.rows.empty()) {
        const RowOpenings openings = row_openings(widths, spec.alignments, RowKind::plain);
        for (const std::vector<std::string>& row : spec.rows) {
            ++number;
            write_table_row(out, row, openings, RowKind::plain, keep_with_next());
        }
    }
    if (!spec.bold_rows.empty()) {
        const RowOpenings openings = row_openings(widths, spec.alignments, RowKind::bold);
        for (const std::vector<std::string>& row : spec.bold_rows) {
            ++number;
            write_table_row(out, row, openings, RowKind::bold, keep_with_next());
        }
    }
    out += "</w:tbl><w:p><w:pPr><w:pStyle w:val=\"TableGap\"/></w:pPr></w:p>";
}

std::string build_table_of_contents(DocxBody&& body) {
    std::string entries;
    for (std::size_t i = 0; i < body.toc.size(); ++i) {
        const TocEntry& entry = body.toc[i];
        entries += "<w:p><w:pPr><w:pStyle w:val=\"TOC";
        append_decimal(entries, entry.level);
        entries += "\"/></w:pPr>";
        if (i == 0)
            entries += "<w:r><w:fldChar w:fldCharType=\"begin\" w:dirty=\"true\"/></w:r><w:r><w:instrText "
                       "xml:space=\"preserve\"> TOC \\o \"1-1\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar "
                       "w:fldCharType=\"separate\"/></w:r>";
        append_run(entries, entry.text, false);
        if (i + 1 == body.toc.size()) entries += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
        entries += "</w:p>";
    }

    // The markers were recorded as they were written, so they are ascending; replacing from the last
    // keeps the earlier offsets valid. Each replace moves the tail once, within the buffer while its
    // capacity allows.
    std::string xml = std::move(body.xml);
    for (auto at = body.toc_markers.rbegin(); at != body.toc_markers.rend(); ++at)
        xml.replace(*at, toc_marker.size(), entries);
    return xml;
}

}  // namespace kx::report
