// report/docx/body.hpp: the report's document body as WordprocessingML markup: paragraphs, headings,
// tables and the table of contents, appended piece by piece to one text buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::report {

/// One line of the table of contents: a Heading1 paragraph's text, unescaped.
struct TocEntry {
    std::uint8_t level = 1;
    std::string text;
};

/// The body under construction. `xml` only grows; `build_table_of_contents` consumes the whole body.
struct DocxBody {
    std::string xml;             // the children of w:body written so far, UTF-8
    std::vector<TocEntry> toc;   // one entry per Heading1 paragraph, in document order
    std::uint32_t drawing_count = 0;  // figure paragraphs so far; the last one's drawing id
    std::vector<std::size_t> toc_markers;  // byte offsets in `xml` of each contents marker
};

/// Horizontal alignment of a table column.
enum class CellAlignment : std::uint8_t { Left = 0, Right = 1 };

/// A table as a chapter describes it. Columns past the end of `alignments` are Left; columns past
/// the end of `weights`, or of weight 0, have weight 1; an empty `weights` gives equal columns.
struct TableSpec {
    std::vector<std::string> headers;
    std::vector<CellAlignment> alignments;
    std::vector<std::vector<std::string>> rows;       // plain body rows
    std::vector<std::vector<std::string>> bold_rows;  // written after `rows`, in bold
    std::vector<std::uint32_t> weights;
};

/// The text escaped for XML character data: & < > " ' as entities; tab, line feed and carriage return
/// as one blank each; the other controls below U+0020 and the non-characters U+FFFE and U+FFFF dropped
/// (XML cannot hold them); everything else unchanged. The text must be valid UTF-8.
std::string escape_xml_text(std::string_view text);

/// The markup of one run holding the escaped text, bold or plain.
std::string make_text_run(std::string_view text, bool bold);

/// A paragraph of the style (written as given) holding one plain run of the text.
void add_paragraph(DocxBody& body, std::string_view style, std::string_view text);

/// `add_paragraph` in style "Normal".
void add_normal_paragraph(DocxBody& body, std::string_view text);

/// A heading: level 0 in style "Title", 1 in "Heading1" (which also enters the table of contents),
/// 2 in "Heading2", any other level in "Heading3".
void add_heading(DocxBody& body, std::uint8_t level, std::string_view text);

/// A "Normal" paragraph of a bold run of the label followed by a plain run of the text; the label
/// carries its own punctuation ("Theory: ").
void add_labelled_paragraph(DocxBody& body, std::string_view label, std::string_view text);

/// A paragraph holding only a page break.
void add_page_break(DocxBody& body);

/// The "Contents" heading and the marker where `build_table_of_contents` puts the entries.
void add_contents_heading(DocxBody& body);

/// Column alignments for `count` columns: the first Left, every other Right.
std::vector<CellAlignment> default_column_alignments(std::size_t count);

/// A table with these headers and alignments, and no rows or weights.
TableSpec make_table(std::vector<std::string> headers, std::vector<CellAlignment> alignments);

/// A table with these headers, its first column Left and every other Right.
TableSpec make_numeric_table(std::vector<std::string> headers);

/// Grid widths in twentieths of a point: weight_i × 9638 ÷ weight_sum for each of `column_count`
/// columns, truncated; the remainder is dropped (three equal columns give 3212 each). 9638 is the
/// text width of the page.
std::vector<std::uint32_t> table_column_widths(const TableSpec& spec, std::size_t column_count,
                                               std::uint64_t weight_sum);

/// The table followed by a "TableGap" paragraph. Body rows of a table with fewer than 15 of them keep
/// with the next row, all but the last, so a short table stays on one page with its header.
void add_table(DocxBody& body, const TableSpec& spec);

/// A table written straight into the body row by row, for tables of many rows: no row is held apart
/// from the markup. Made by `begin_table`; the cell openings of each row kind are made once per table.
struct TableWriter {
    std::vector<std::uint32_t> widths;        // grid widths, twentieths of a point
    std::vector<CellAlignment> alignments;    // as the `TableSpec` gave them
    std::vector<std::string> plain_keep;      // cell openings per column, made on first use
    std::vector<std::string> plain_loose;
    std::vector<std::string> bold_keep;
    std::vector<std::string> bold_loose;
    std::size_t row_count = 0;  // body rows the table holds, plain and bold together
    std::size_t rows_begun = 0;
    bool bold = false;          // the current row's kind
    bool keep = false;          // the current row keeps with the next one
    std::size_t cell = 0;       // cells written in the current row
};

/// Writes the table's properties, grid and header row from the `TableSpec` (its `rows` and `bold_rows` are not
/// written) and returns the writer of its `row_count` body rows; keep-with-next follows `add_table`.
TableWriter begin_table(DocxBody& body, const TableSpec& spec, std::size_t row_count);

/// Opens the next body row, bold or plain.
void begin_table_row(DocxBody& body, TableWriter& table, bool bold);

/// Appends one cell holding the escaped text to the open row.
void add_table_cell(DocxBody& body, TableWriter& table, std::string_view text);

/// Closes the open row.
void end_table_row(DocxBody& body, TableWriter& table);

/// Closes the table and adds the table gap.
void end_table(DocxBody& body, const TableWriter& table);

/// The finished body markup: each contents marker replaced, in place, by one "TOC1" paragraph per
/// entry, the first opening the TOC field and the last closing it. No entry: the marker just goes.
std::string build_table_of_contents(DocxBody&& body);

}  // namespace kx::report
