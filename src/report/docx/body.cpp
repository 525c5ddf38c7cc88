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

// The contents heading writes this placeholder into the body. build_table_of_contents finds it
// only through the offsets recorded in toc_markers, never by searching the text, and removes
// exactly the marker's size at each one.
constexpr std::string_view toc_marker = "<!--toc-->";

// What a byte does when escaped: 0 copy, 1 an entity or blank, 2 drop, 3 maybe a non-character.
constexpr std::array<std::uint8_t, 256> escape_classes = [] {
    // Every byte starts as class 0 and is copied. The first loop marks the controls for dropping,
    // then the eight bytes that get a replacement overwrite that mark for tab, line feed and
    // carriage return, so these two loops must run in this order.
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 2;
    for (unsigned char c : std::string_view("&<>\"'\t\n\r")) classes[c] = 1;
    classes[0xEF] = 3;
    return classes;
}();

// Only class 1 bytes reach this, so the default arm covers exactly the three white-space controls
// left in that class.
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
    // copied marks the start of the pending span not yet appended; class 0 bytes only advance i,
    // so a run of plain text costs one append. Example: "a<b" appends "a", then "&lt;", then the
    // tail "b" after the loop.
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
        // The two bytes after the EF are read only if both exist. EF BF BE and EF BF BF are
        // removed as a unit (skip 3); any other EF sequence, such as EF BB BF, is left in the
        // pending span like plain text.
        if (kind == 3) {
            if (i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0xBF &&
                (static_cast<unsigned char>(data[i + 2]) & 0xFE) == 0xBE) {
                skip = 3;
            } else {
                ++i;
                continue;
            }
        }
        // Flushes the pending span. A class 2 byte then gets no replacement, so a control
        // character simply vanishes.
        out.append(data + copied, i - copied);
        if (kind == 1) out += replacement(byte);
        i += skip;
        copied = i;
    }
    // The tail after the last escaped byte; for text with nothing to escape this is the whole
    // input in one append.
    out.append(data + copied, size - copied);
}

// xml:space="preserve" keeps leading and trailing blanks of the text, including the blanks that
// tabs and line breaks became.
void append_run(std::string& out, std::string_view text, bool bold) {
    out += bold ? "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" : "<w:r><w:t xml:space=\"preserve\">";
    append_escaped(out, text);
    out += "</w:t></w:r>";
}

// 24 characters hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room
// here and its error code is not checked.
void append_decimal(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// header selects the shaded TableHeader style and the repeating header row; bold only changes the
// run properties of TableText cells.
enum class RowKind : std::uint8_t { header, plain, bold };

// Everything of a cell up to its text, and everything after it: the cell's markup is
// opening + escaped text + cell_closing.
std::string cell_opening(std::uint32_t width, CellAlignment alignment, RowKind kind, bool keep_with_next) {
    // The width is in twentieths of a point (dxa), the same unit as the gridCol widths written by
    // begin_table.
    std::string out = "<w:tc><w:tcPr><w:tcW w:w=\"";
    append_decimal(out, width);
    out += "\" w:type=\"dxa\"/>";
    if (kind == RowKind::header) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"1F3864\"/>";
    out += "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"";
    out += kind == RowKind::header ? "TableHeader" : "TableText";
    out += "\"/>";
    // Keep-with-next on the cell's paragraph is what holds this row on the same page as the
    // following row.
    if (keep_with_next) out += "<w:keepNext/>";
    out += alignment == CellAlignment::Right ? "<w:jc w:val=\"right\"/>" : "<w:jc w:val=\"left\"/>";
    out += "</w:pPr>";
    out += kind == RowKind::bold ? "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">"
                                 : "<w:r><w:t xml:space=\"preserve\">";
    return out;
}
constexpr std::string_view cell_closing = "</w:t></w:r></w:p></w:tc>";

// The cell openings of one row kind, per column.
std::vector<std::string> row_openings(const TableWriter& table, RowKind kind, bool keep_with_next) {
    // One opening per grid column; alignments shorter than the widths fall back to Left, as
    // TableSpec documents.
    std::vector<std::string> openings;
    openings.reserve(table.widths.size());
    for (std::size_t i = 0; i < table.widths.size(); ++i) {
        const CellAlignment alignment = i < table.alignments.size() ? table.alignments[i] : CellAlignment::Left;
        openings.push_back(cell_opening(table.widths[i], alignment, kind, keep_with_next));
    }
    return openings;
}

// cantSplit stops a row breaking across pages; the header row also gets tblHeader so it repeats at
// the top of each page.
void append_row_opening(std::string& out, RowKind kind) {
    out += kind == RowKind::header ? "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>"
                                   : "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
}

void append_cell(std::string& out, const std::vector<std::string>& openings, std::size_t column, RowKind kind,
                 bool keep_with_next, std::string_view text) {
    // A cell past the last grid column: width 0, left.
    if (column < openings.size())
        out += openings[column];
    else
        out += cell_opening(0, CellAlignment::Left, kind, keep_with_next);
    // Cell text is escaped like paragraph text, so an empty string still yields a present, empty
    // cell.
    append_escaped(out, text);
    out += cell_closing;
}

// A missing weight and a zero weight are both read as 1, so no column is given zero width by its
// weight.
std::uint64_t column_weight(const TableSpec& spec, std::size_t column) {
    return column < spec.weights.size() && spec.weights[column] != 0 ? spec.weights[column] : 1;
}

}  // namespace

// Reserves the input size, which is the exact output size when nothing needs escaping; entities
// only grow it.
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

// style goes into the attribute unescaped, so it must be a plain style name; only the text is
// escaped.
void add_paragraph(DocxBody& body, std::string_view style, std::string_view text) {
    body.xml += "<w:p><w:pPr><w:pStyle w:val=\"";
    body.xml += style;
    body.xml += "\"/></w:pPr>";
    append_run(body.xml, text, false);
    body.xml += "</w:p>";
}

void add_normal_paragraph(DocxBody& body, std::string_view text) { add_paragraph(body, "Normal", text); }

// Only level 1 records a contents entry, holding the raw text, which build_table_of_contents
// escapes when it writes the run. Levels 3 and above all share Heading3.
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

// The offset is taken before the marker is appended, so it points at the marker's first byte.
// Calling this twice gives two markers, each later filled with the same entries.
void add_contents_heading(DocxBody& body) {
    body.xml += "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>";
    body.toc_markers.push_back(body.xml.size());
    body.xml += toc_marker;
}

// A count of 0 gives an empty vector; a count of 1 gives just Left.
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
    // Example: weights {2,1,1} sum to 4 and give 4819, 2409 and 2409, totalling 9637; the
    // truncated twentieth is not redistributed.
    for (std::size_t i = 0; i < column_count; ++i)
        widths.push_back(static_cast<std::uint32_t>(column_weight(spec, i) * text_width_twips / divisor));
    return widths;
}

TableWriter begin_table(DocxBody& body, const TableSpec& spec, std::size_t row_count) {
    // With no headers the grid still has one column, so the weight sum is at least 1 and at least
    // one gridCol is written.
    const std::size_t column_count = std::max<std::size_t>(spec.headers.size(), 1);
    std::uint64_t weight_sum = 0;
    // The sum uses the same column_weight rule as the widths, so the widths of all columns
    // together never exceed 9638.
    for (std::size_t i = 0; i < column_count; ++i) weight_sum += column_weight(spec, i);
    TableWriter table;
    table.widths = table_column_widths(spec, column_count, weight_sum);
    // The writer holds its own copy of the alignments, so later rows need no access to the spec.
    table.alignments = spec.alignments;
    table.row_count = row_count;

    std::string& out = body.xml;
    out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"ReportTable\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/>"
           "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" "
           "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (const std::uint32_t width : table.widths) {
        out += "<w:gridCol w:w=\"";
        append_decimal(out, width);
        out += "\"/>";
    }
    out += "</w:tblGrid>";

    // Header openings are built for this call only and not cached. Every header cell keeps with
    // the next row, which ties the header to the first body row.
    const std::vector<std::string> header_openings = row_openings(table, RowKind::header, true);
    append_row_opening(out, RowKind::header);
    for (std::size_t i = 0; i < spec.headers.size(); ++i)
        append_cell(out, header_openings, i, RowKind::header, true, spec.headers[i]);
    out += "</w:tr>";
    return table;
}

void begin_table_row(DocxBody& body, TableWriter& table, bool bold) {
    // rows_begun is 1 for the first row. With row_count 5, rows 1–4 keep with the next and row 5
    // does not. With row_count 15 or more no row keeps, so long tables may break between any rows.
    ++table.rows_begun;
    table.bold = bold;
    table.keep = table.row_count < keep_together_row_limit && table.rows_begun < table.row_count;
    table.cell = 0;
    const RowKind kind = bold ? RowKind::bold : RowKind::plain;
    // Openings are built the first time a row needs one of the four kind and keep combinations,
    // then reused. add_table_cell picks its vector from the same two flags set here, so
    // begin_table_row must come before a row's cells.
    std::vector<std::string>& openings =
        bold ? (table.keep ? table.bold_keep : table.bold_loose) : (table.keep ? table.plain_keep : table.plain_loose);
    if (openings.empty()) openings = row_openings(table, kind, table.keep);
    append_row_opening(body.xml, kind);
}

void add_table_cell(DocxBody& body, TableWriter& table, std::string_view text) {
    const std::vector<std::string>& openings = table.bold ? (table.keep ? table.bold_keep : table.bold_loose)
                                                          : (table.keep ? table.plain_keep : table.plain_loose);
    // table.cell is this cell's column index; a cell past the grid gets append_cell's zero-width
    // left opening.
    append_cell(body.xml, openings, table.cell, table.bold ? RowKind::bold : RowKind::plain, table.keep, text);
    ++table.cell;
}

void end_table_row(DocxBody& body, TableWriter& table) {
    body.xml += "</w:tr>";
    // Resetting here as well as in begin_table_row leaves the writer at column 0 between rows.
    table.cell = 0;
}

// The writer is not read. The gap paragraph separates the table from whatever follows.
void end_table(DocxBody& body, const TableWriter&) {
    body.xml += "</w:tbl><w:p><w:pPr><w:pStyle w:val=\"TableGap\"/></w:pPr></w:p>";
}

void add_table(DocxBody& body, const TableSpec& spec) {
    // row_count counts plain and bold rows together, so the keep rule runs across both groups.
    // Only the very last row written, bold if there are any, ends the chain.
    TableWriter table = begin_table(body, spec, spec.rows.size() + spec.bold_rows.size());
    const auto write_rows = [&](const std::vector<std::vector<std::string>>& rows, bool bold) {
        for (const std::vector<std::string>& row : rows) {
            begin_table_row(body, table, bold);
            for (const std::string& cell : row) add_table_cell(body, table, cell);
            end_table_row(body, table);
        }
    };
    write_rows(spec.rows, false);
    write_rows(spec.bold_rows, true);
    end_table(body, table);
}

// entries is built once and inserted at every marker. One entry gives a single TOC1 paragraph
// holding the field's begin and separate runs and its end run. With no entries, entries stays
// empty and each marker is replaced by nothing.
std::string build_table_of_contents(DocxBody&& body) {
    std::string entries;
    for (std::size_t i = 0; i < body.toc.size(); ++i) {
        const TocEntry& entry = body.toc[i];
        entries += "<w:p><w:pPr><w:pStyle w:val=\"TOC";
        // The level is written as a number, so a level 1 entry gets the style "TOC1".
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
    // body.toc_markers is still intact after the move, since only the xml member was moved out of
    // body.
    for (auto at = body.toc_markers.rbegin(); at != body.toc_markers.rend(); ++at)
        xml.replace(*at, toc_marker.size(), entries);
    return xml;
}

}  // namespace kx::report
