// Body markup: exact pieces, escaping, table layout and the table of contents; a full body parses as XML.
#include "report/docx/body.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>
#include <vector>

namespace kx::report {
namespace {

// Splits the markup at each occurrence of `separator`, dropping what comes before the first one.
std::vector<std::string> pieces_after(const std::string& xml, const std::string& separator) {
    // Each piece starts with the separator and runs up to the next one; the last runs to the end.
    // For example "x<a>1<a>2" split at "<a>" gives "<a>1" and "<a>2", and markup without the
    // separator gives an empty vector.
    std::vector<std::string> pieces;
    std::size_t at = xml.find(separator);
    while (at != std::string::npos) {
        // The search restarts after the separator just found, so the same occurrence is not
        // matched twice.
        const std::size_t next = xml.find(separator, at + separator.size());
        pieces.push_back(xml.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return pieces;
}

// Counts occurrences that do not overlap, because each search resumes past the whole match: "aaaa"
// holds "aa" twice, not three times.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Body markup alone has no root, so it is wrapped in a document whose root declares the `w`
// namespace; otherwise every `w:` prefix would fail to parse.
bool parses_as_xml(const std::string& body_markup) {
    const std::string document =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body_markup + "</w:body></w:document>";
    // Network access, errors and warnings are switched off, so the result rests only on whether
    // libxml2 returns a document.
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "body.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

// One escaping case: a label for the failure trace, the raw text, and the markup it must become.
struct EscapeCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Markup characters become entity references, quotes included. Tab, line feed and carriage return
// each become one space, so "\r\n" gives two spaces. Other C0 controls, NUL and U+FFFE/U+FFFF are
// dropped, and DEL and other characters pass through unchanged.
TEST(DocxBody, EscapesMarkupCharactersAndDropsWhatXmlCannotHold) {
    // The hex escapes sit in separate literals because an escape takes every following hex digit
    // ("\x01b" would be one escape). The NUL is added as a one-character string because a literal
    // would end at it.
    const EscapeCase cases[] = {
        {"markup", "a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"quotes", "it's \"q\"", "it&apos;s &quot;q&quot;"},
        {"tab, line feed, carriage return", "a\tb\nc\rd\r\n", "a b c d  "},
        {"C0 controls", std::string("a\x01") + "b\x1F" + std::string(1, '\0') + "c", "abc"},
        {"non-characters U+FFFE and U+FFFF", "x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},
        {"kept: DEL, Greek, em dash, emoji", "\x7F\xCE\x94\xCE\xB1\xE2\x80\x94\xF0\x9F\x98\x80",
         "\x7F\xCE\x94\xCE\xB1\xE2\x80\x94\xF0\x9F\x98\x80"},
        // Neighbours of the non-characters share the lead byte EF and stay.
        {"kept: U+FFFD, U+FEFF, U+F000", "\xEF\xBF\xBD\xEF\xBB\xBF\xEF\x80\x80", "\xEF\xBF\xBD\xEF\xBB\xBF\xEF\x80\x80"},
        {"empty", "", ""},
        {"only dropped", "\x01\xEF\xBF\xBF", ""},
    };
    for (const EscapeCase& c : cases) {
        // SCOPED_TRACE tags any failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_xml_text(c.input), c.expected);
    }
}

// Every run carries xml:space="preserve", so leading and trailing spaces, such as the one in
// "Theory: ", survive. Bold adds w:rPr/w:b, and empty text still gives a run with an empty w:t.
TEST(DocxBody, RunsAndParagraphsAreTheFixedPieces) {
    EXPECT_EQ(make_text_run("a&b", false), "<w:r><w:t xml:space=\"preserve\">a&amp;b</w:t></w:r>");
    EXPECT_EQ(make_text_run("Total", true),
              "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Total</w:t></w:r>");
    EXPECT_EQ(make_text_run("", false), "<w:r><w:t xml:space=\"preserve\"></w:t></w:r>");

    // Each add_* call appends to body.xml in call order. add_labelled_paragraph writes a bold
    // label run and a plain value run inside one Normal paragraph, and the page break is a
    // paragraph without properties.
    DocxBody body;
    add_paragraph(body, "Note", "it's");
    add_normal_paragraph(body, "\"x\"");
    add_labelled_paragraph(body, "Theory: ", "A<B");
    add_page_break(body);
    EXPECT_EQ(body.xml,
              "<w:p><w:pPr><w:pStyle w:val=\"Note\"/></w:pPr><w:r><w:t xml:space=\"preserve\">it&apos;s</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t xml:space=\"preserve\">&quot;x&quot;</w:t>"
              "</w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">"
              "Theory: </w:t></w:r><w:r><w:t xml:space=\"preserve\">A&lt;B</w:t></w:r></w:p>"
              "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    // Plain paragraphs and page breaks never add an entry to the table of contents.
    EXPECT_TRUE(body.toc.empty());
}

// Level 0 maps to Title, 1 and 2 to Heading1 and Heading2, and anything from 3 up to 255 stays at
// Heading3. Only level 1 is recorded for the contents.
TEST(DocxBody, HeadingLevelsPickTheirStyleAndOnlyLevelOneEntersTheContents) {
    struct HeadingCase {
        std::uint8_t level;
        const char* style;
        std::size_t toc_entries;
    };
    const HeadingCase cases[] = {{0, "Title", 0}, {1, "Heading1", 1}, {2, "Heading2", 0}, {3, "Heading3", 0},
                                 {7, "Heading3", 0}, {255, "Heading3", 0}};
    for (const HeadingCase& c : cases) {
        // The level is cast to int so the trace shows a number rather than a uint8_t character.
        SCOPED_TRACE(static_cast<int>(c.level));
        DocxBody body;
        add_heading(body, c.level, "Loads & actions");
        EXPECT_EQ(body.xml, std::string("<w:p><w:pPr><w:pStyle w:val=\"") + c.style +
                                "\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Loads &amp; actions</w:t></w:r></w:p>");
        // The entry keeps the raw text; escaping happens when the contents are built, as
        // ContentsFieldSpansTheEntries shows with "&amp;".
        ASSERT_EQ(body.toc.size(), c.toc_entries);
        if (c.toc_entries == 1) {
            EXPECT_EQ(body.toc[0].level, 1);
            EXPECT_EQ(body.toc[0].text, "Loads & actions");  // kept unescaped
        }
    }
}

TEST(DocxBody, GridWidthsShareTheTextWidthByWeight) {
    struct WidthCase {
        const char* name;
        std::size_t columns;
        std::vector<std::uint32_t> weights;
        std::vector<std::uint32_t> expected;
    };
    // 9638 × w ÷ Σw, truncated: 9638/2 = 4819; 9638·2/4 = 4819, 9638/4 = 2409.5; 9638/4 and 9638·3/4 =
    // 7228.5; 9638/3 = 3212.67; 9638·5/20 = 2409.5, 9638·3/20 = 1445.7, 9638·7/20 = 3373.3;
    // 9638·8/23 = 3352.3, 9638·3/23 = 1257.1; 9638/9 = 1070.9.
    const WidthCase cases[] = {
        {"two equal", 2, {}, {4819, 4819}},
        {"2,1,1", 3, {2, 1, 1}, {4819, 2409, 2409}},
        {"0 counts as 1", 2, {0, 3}, {2409, 7228}},
        {"three equal", 3, {}, {3212, 3212, 3212}},
        {"5,3,5,7", 4, {5, 3, 5, 7}, {2409, 1445, 2409, 3373}},
        {"8,3,3,3,3,3", 6, {8, 3, 3, 3, 3, 3}, {3352, 1257, 1257, 1257, 1257, 1257}},
        {"nine equal", 9, {}, std::vector<std::uint32_t>(9, 1070)},
        {"weights past the columns ignored", 2, {1, 1, 50}, {4819, 4819}},
        {"short weight list", 3, {2}, {4819, 2409, 2409}},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The column count comes from the number of headers, so c.columns placeholder headers set
        // it.
        TableSpec spec = make_numeric_table(std::vector<std::string>(c.columns, "h"));
        spec.weights = c.weights;
        std::uint64_t sum = 0;
        // The sum is built the way the widths expect it: missing or zero weights count as 1 and
        // weights past the last column are ignored. For example {0, 3} over two columns gives 1 +
        // 3 = 4, and widths 9638/4 = 2409 and 9638·3/4 = 7228.
        for (std::size_t i = 0; i < c.columns; ++i) sum += i < c.weights.size() && c.weights[i] ? c.weights[i] : 1;
        // table_column_widths takes the column count and the weight sum from its caller, so the
        // test passes the sum it just computed.
        EXPECT_EQ(table_column_widths(spec, c.columns, sum), c.expected);

        DocxBody body;
        add_table(body, spec);
        std::string grid;
        for (const std::uint32_t w : c.expected) grid += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
        // add_table must write the same widths, in column order, as the table grid.
        EXPECT_NE(body.xml.find("<w:tblGrid>" + grid + "</w:tblGrid>"), std::string::npos);
    }
}

TEST(DocxBody, SmallTableIsTheFixedMarkup) {
    // make_table takes one alignment per column, which ends up as w:jc in both the header and the
    // body cells.
    TableSpec spec = make_table({"Item", "Value"}, {CellAlignment::Left, CellAlignment::Right});
    spec.rows.push_back({"a & 'b'", "\"1.5\""});
    DocxBody body;
    add_table(body, spec);
    // Both columns get 9638/2 = 4819 dxa (twentieths of a point), so all four cells open the same
    // way.
    const std::string cell_start = "<w:tc><w:tcPr><w:tcW w:w=\"4819\" w:type=\"dxa\"/>";
    const std::string shading = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"1F3864\"/>";
    // The table spans 5000 fiftieths of a percent, i.e. the full text width. The header row
    // repeats on each page (tblHeader) and every row is cantSplit. Header cells are shaded with
    // TableHeader and keepNext, body cells use TableText, and an empty TableGap paragraph follows
    // the table.
    const std::string expected =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"ReportTable\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblLook "
        "w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"0\" "
        "w:noVBand=\"1\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4819\"/><w:gridCol w:w=\"4819\"/></w:tblGrid>"
        "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>" +
        cell_start + shading +
        "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TableHeader\"/><w:keepNext/><w:jc w:val=\"left\"/></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">Item</w:t></w:r></w:p></w:tc>" +
        cell_start + shading +
        "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TableHeader\"/><w:keepNext/><w:jc w:val=\"right\"/></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">Value</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:trPr><w:cantSplit/></w:trPr>" +
        cell_start +
        "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TableText\"/><w:jc w:val=\"left\"/></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">a &amp; &apos;b&apos;</w:t></w:r></w:p></w:tc>" +
        cell_start +
        "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TableText\"/><w:jc w:val=\"right\"/></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">&quot;1.5&quot;</w:t></w:r></w:p></w:tc></w:tr>"
        "</w:tbl><w:p><w:pPr><w:pStyle w:val=\"TableGap\"/></w:pPr></w:p>";
    EXPECT_EQ(body.xml, expected);
}

// The header row always keeps with the next row. With fewer than 15 body rows, every body row but
// the last carries keepNext in each cell; from 15 rows on, none do. Bold rows count towards the
// total and come after the plain rows.
TEST(DocxBody, ShortTablesKeepTheirRowsTogether) {
    struct KeepCase {
        std::size_t plain_rows, bold_rows;
    };
    // 14 rows keep rows 1 to 13, and 15 keep none. Twelve plain plus two bold rows still make 14.
    // A single row is the last, so it keeps nothing, and 0 rows leave only the header.
    for (const KeepCase c : {KeepCase{14, 0}, KeepCase{15, 0}, KeepCase{12, 2}, KeepCase{1, 0}, KeepCase{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.plain_rows) + " plain, " + std::to_string(c.bold_rows) + " bold");
        TableSpec spec = make_numeric_table({"Case", "N"});
        spec.rows.assign(c.plain_rows, {"1", "2"});
        spec.bold_rows.assign(c.bold_rows, {"max", "3"});
        DocxBody body;
        add_table(body, spec);
        const std::vector<std::string> rows = pieces_after(body.xml, "<w:tr>");
        const std::size_t n = c.plain_rows + c.bold_rows;
        // One piece per row, plus one for the header row.
        ASSERT_EQ(rows.size(), n + 1);
        EXPECT_EQ(count(rows[0], "<w:keepNext/>"), 2u) << "header row";
        for (std::size_t i = 1; i <= n; ++i) {
            const bool kept = n < 15 && i < n;
            EXPECT_EQ(count(rows[i], "<w:keepNext/>"), kept ? 2u : 0u) << "body row " << i;
            // Bold rows follow the plain ones, so body row i is bold once i passes the plain
            // count.
            const bool bold = i > c.plain_rows;
            EXPECT_EQ(count(rows[i], "<w:rPr><w:b/></w:rPr>"), bold ? 2u : 0u) << "body row " << i;
        }
    }
}

// A row may hold more cells than there are headers. The first cell takes the single column's full
// 9638 width, and the extra cells get width 0 and left alignment.
TEST(DocxBody, RowCellsPastTheHeaderGetWidthZeroAndLeft) {
    TableSpec spec = make_numeric_table({"Node"});
    spec.rows.push_back({"N1", "2.0", "3.0"});
    spec.bold_rows.push_back({"sum"});
    DocxBody body;
    add_table(body, spec);
    const std::vector<std::string> rows = pieces_after(body.xml, "<w:tr>");
    // Header, one plain row and one bold row.
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> cells = pieces_after(rows[1], "<w:tc>");
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_NE(cells[0].find("<w:tcW w:w=\"9638\" w:type=\"dxa\"/>"), std::string::npos);
    EXPECT_NE(cells[0].find("<w:jc w:val=\"left\"/>"), std::string::npos);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_NE(cells[i].find("<w:tcW w:w=\"0\" w:type=\"dxa\"/>"), std::string::npos);
        EXPECT_NE(cells[i].find("<w:jc w:val=\"left\"/>"), std::string::npos);
        EXPECT_NE(cells[i].find("<w:keepNext/>"), std::string::npos);  // 2 body rows: row 1 keeps
    }
    // The bold row has fewer cells than the plain row and is written with its single cell.
    EXPECT_NE(rows[2].find("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">sum</w:t></w:r>"),
              std::string::npos);
}

// With no headers the grid still has one full-width column, and the header row is written with no
// cells.
TEST(DocxBody, TableWithoutHeadersHasOneColumn) {
    DocxBody body;
    add_table(body, make_table({}, {}));
    EXPECT_NE(body.xml.find("<w:tblGrid><w:gridCol w:w=\"9638\"/></w:tblGrid><w:tr><w:trPr><w:cantSplit/>"
                            "<w:tblHeader/></w:trPr></w:tr></w:tbl>"),
              std::string::npos);
}

constexpr const char* contents_heading =
    "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>";
constexpr const char* field_begin =
    "<w:r><w:fldChar w:fldCharType=\"begin\" w:dirty=\"true\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
    "TOC \\o \"1-1\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
constexpr const char* field_end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";

std::string toc_paragraph(const std::string& inner) {
    return "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr>" + inner + "</w:p>";
}
std::string plain_run(const std::string& escaped) {
    return "<w:r><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r>";
}

// add_contents_heading leaves a <!--toc--> marker after the heading. build_table_of_contents
// removes it even when no level-1 heading exists: then no field is written, but the Contents
// heading stays.
TEST(DocxBody, ContentsWithoutHeadingsLoseTheMarker) {
    DocxBody body;
    add_paragraph(body, "Title", "T");
    add_contents_heading(body);
    add_heading(body, 2, "Not listed");
    // The markup is copied before the move because build_table_of_contents consumes the body.
    const std::string before = body.xml;
    const std::string xml = build_table_of_contents(std::move(body));
    EXPECT_NE(before.find("<!--toc-->"), std::string::npos);
    EXPECT_EQ(xml.find("<!--toc-->"), std::string::npos);
    EXPECT_EQ(xml.find("fldChar"), std::string::npos);
    EXPECT_NE(xml.find(contents_heading), std::string::npos);
}

// With one entry the field begins and ends in the same TOC1 paragraph. With several, it begins in
// the first entry and ends in the last, and the middle entries are plain runs.
TEST(DocxBody, ContentsFieldSpansTheEntries) {
    {
        DocxBody body;
        add_contents_heading(body);
        add_heading(body, 1, "Model");
        EXPECT_EQ(build_table_of_contents(std::move(body)),
                  std::string(contents_heading) + toc_paragraph(field_begin + plain_run("Model") + field_end) +
                      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + plain_run("Model") + "</w:p>");
    }
    {
        DocxBody body;
        add_paragraph(body, "Title", "Report");
        add_contents_heading(body);
        add_heading(body, 1, "Key results");
        add_heading(body, 1, "Loads & \"actions\" 'x'");
        add_normal_paragraph(body, "text");
        add_heading(body, 1, "Conventions");
        // 10 is the length of "<!--toc-->"; tail is everything the body holds after the marker.
        const std::string tail = body.xml.substr(body.xml.find("<!--toc-->") + 10);
        const std::string xml = build_table_of_contents(std::move(body));
        // Entries are escaped here, where the stored text was kept raw.
        const std::string entries = toc_paragraph(field_begin + plain_run("Key results")) +
                                    toc_paragraph(plain_run("Loads &amp; &quot;actions&quot; &apos;x&apos;")) +
                                    toc_paragraph(plain_run("Conventions") + field_end);
        // The entries take the marker's place, and the markup before and after it is unchanged.
        EXPECT_EQ(xml, "<w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr>" + plain_run("Report") + "</w:p>" +
                           contents_heading + entries + tail);
        EXPECT_NE(tail.find("<w:pStyle w:val=\"Heading1\"/></w:pPr>" + plain_run("Loads &amp; &quot;actions&quot; &apos;x&apos;")),
                  std::string::npos);
        EXPECT_TRUE(parses_as_xml(xml));
    }
}

TEST(DocxBody, WholeBodyIsWellFormedXml) {
    DocxBody body;
    // The title holds markup characters, a C0 control and U+FFFE, which escaping must replace or
    // drop for the result to parse.
    add_heading(body, 0, "A <B> & 'C' \"D\"\x01\xEF\xBF\xBE");
    add_paragraph(body, "Subtitle", "Structural analysis report");
    add_page_break(body);
    add_contents_heading(body);
    add_heading(body, 1, "Results & <checks>");
    add_heading(body, 2, "Member\tforces\n");
    add_labelled_paragraph(body, "Theory: ", "P-\xCE\x94 and P-\xCE\xB4");
    TableSpec spec = make_numeric_table({"Member", "N [kN]", "M [kN\xC2\xB7m]"});
    spec.weights = {2, 1, 1};
    // The second row has a fourth cell past the three headers and a non-character that escaping
    // drops.
    spec.rows = {{"M1", "1.00", "-2.50"}, {"M<2>", "\xEF\xBF\xBF", "3", "extra"}};
    spec.bold_rows = {{"max", "1.00", "3"}};
    add_table(body, spec);
    const std::string xml = build_table_of_contents(std::move(body));
    EXPECT_TRUE(parses_as_xml(xml));
    EXPECT_FALSE(parses_as_xml(xml + "<w:p>"));  // the check itself can fail
}

}  // namespace
}  // namespace kx::report
