// The report package: entry order and options read from the raw ZIP headers, contents read back with
// libzip, the parts parsed with libxml2, and the package checker run on written files.
#include "report/docx/package.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/docx_reading.hpp"

namespace kx::report {
namespace package_test {
namespace {

using testing::CheckResult;
using testing::read_back;
using testing::run_checker;
using testing::TempDir;
using testing::write_file;
using testing::XmlDoc;

// An 8 × 6 RGB picture of one colour.
const std::vector<std::uint8_t> small_png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00, 0x06, 0x08, 0x02, 0x00, 0x00, 0x00, 0x71, 0x67, 0x48, 0xAC, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x90, 0xB7, 0x48, 0xC1, 0x8A, 0x18, 0x06, 0x52, 0x02, 0x00, 0x39, 0xEC, 0x23,
    0x11, 0x89, 0xBD, 0x20, 0x87, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A minimal SVG, one filled 80 by 60 rectangle in the given colour, so the two figures differ only
// in their fill and have distinct bytes.
std::string svg_text(const char* colour) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80.00\" height=\"60.00\" viewBox=\"0 0 80 "
                       "60\"><rect width=\"80\" height=\"60\" fill=\"") +
           colour + "\"/></svg>";
}

// Media as the figure store lists them: PNG then SVG for each figure.
std::vector<MediaFile> two_figures() {
    // Names, relationship ids and contents line up with figure_paragraph: figure 1 uses rIdPng1
    // and rIdSvg1, figure 2 uses rIdPng2 and rIdSvg2.
    return {
        {"figure1.png", "rIdPng1", small_png},
        {"figure1.svg", "rIdSvg1", svg_text("#1F3864")},
        {"figure2.png", "rIdPng2", small_png},
        {"figure2.svg", "rIdSvg2", svg_text("#C00000")},
    };
}

// A figure paragraph of the report's form: the PNG with the SVG attached through the SVG extension.
std::string figure_paragraph(int n) {
    // n goes into the drawing ids, the picture name and both relationship ids, so
    // figure_paragraph(2) points at rIdPng2 and rIdSvg2.
    const std::string id = std::to_string(n);
    return "<w:p><w:pPr><w:pStyle w:val=\"Figure\"/></w:pPr><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" "
           "distL=\"0\" distR=\"0\"><wp:extent cx=\"6120130\" cy=\"4590098\"/><wp:docPr id=\"" + id +
           "\" name=\"Figure " + id +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic>"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
           "<pic:cNvPr id=\"" + id + "\" name=\"figure" + id + ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
           "<a:blip r:embed=\"rIdPng" + id +
           "\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip xmlns:asvg=\""
           "http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"rIdSvg" + id +
           "\"/></a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"6120130\" cy=\"4590098\"/></a:xfrm><a:prstGeom prst=\"rect\">"
           "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"
           "</w:p>";
}

// Title, the two figures and one caption. The order test also writes this body with no media, so
// the writer then gets picture references with no matching relationships.
const std::string two_figure_body =
    "<w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Portal frame</w:t></w:r></w:p>" +
    figure_paragraph(1) + figure_paragraph(2) +
    "<w:p><w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Figure 1. Loads</w:t>"
    "</w:r></w:p>";

// What word/document.xml holds around the body markup.
const std::string document_frame_start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";
// Section properties close the body after the caller's markup, so document.xml is exactly frame
// start, body and frame end with nothing in between.
const std::string document_frame_end =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" "
    "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>\n";

// Title, subject, creator and description in that order, as the escaping test shows; the title
// also appears in the footer.
const DocumentProperties plain_properties{"Portal frame", "Structural analysis report", "A. Engineer", "Test"};

// Unwraps the writer's result. On an error it records a non-fatal failure with the formatted
// message and returns an empty vector, so the calling test goes on and its later checks fail
// instead of the test stopping.
std::vector<std::uint8_t> package_or_fail(std::string_view body, const std::vector<MediaFile>& media,
                                          const DocumentProperties& properties) {
    auto package = write_docx_package(body, media, properties);
    if (!package) {
        ADD_FAILURE() << fmt_report_error(package.error());
        return {};
    }
    return *package;
}

// --- A reader of the raw ZIP structures, sharing nothing with the writer. ---

std::uint32_t le(const std::vector<std::uint8_t>& z, std::size_t at, int bytes) {
    // Reads an unsigned little-endian value of 2 or 4 bytes: bytes are taken from the highest
    // address down, each shifted in below the earlier ones, so 0x50 0x4B gives 0x4B50. z.at throws
    // on an offset past the end.
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | z.at(at + static_cast<std::size_t>(i));
    return value;
}

// Fields of one entry as stored in the archive, from the central directory and from the local
// header, so the two copies can be compared.
struct RawEntry {
    std::string name;
    std::uint32_t made_by = 0, needed = 0, flags = 0, method = 0, time = 0, date = 0, external = 0;
    std::uint32_t central_extra = 0, local_extra = 0, local_flags = 0, compressed = 0, size = 0, crc = 0;
    std::uint32_t local_crc = 0, local_compressed = 0, local_size = 0;
};

// Central directory entries in order, each with the fields of its local header that matter here.
std::vector<RawEntry> raw_entries(const std::vector<std::uint8_t>& z) {
    std::vector<RawEntry> entries;
    // The end-of-central-directory record is 22 bytes when the archive has no comment, so its
    // signature is looked for only there; an archive with a comment, or an empty vector, fails
    // here.
    if (z.size() < 22 || le(z, z.size() - 22, 4) != 0x06054b50) {
        ADD_FAILURE() << "no end-of-central-directory record at the end";
        return entries;
    }
    // Total entry count sits 10 bytes into the record, and the offset of the first central
    // directory header sits 16 bytes into it.
    const std::uint32_t count = le(z, z.size() - 12, 2);
    std::size_t at = le(z, z.size() - 6, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each central header must start with its signature; a mismatch is reported but parsing
        // goes on.
        EXPECT_EQ(le(z, at, 4), 0x02014b50u);
        RawEntry e;
        e.made_by = le(z, at + 4, 2);
        e.needed = le(z, at + 6, 2);
        e.flags = le(z, at + 8, 2);
        e.method = le(z, at + 10, 2);
        e.time = le(z, at + 12, 2);
        e.date = le(z, at + 14, 2);
        e.crc = le(z, at + 16, 4);
        e.compressed = le(z, at + 20, 4);
        e.size = le(z, at + 24, 4);
        // The name, extra field and comment lengths decide where the next header begins.
        const std::uint32_t name_length = le(z, at + 28, 2);
        e.central_extra = le(z, at + 30, 2);
        const std::uint32_t comment_length = le(z, at + 32, 2);
        e.external = le(z, at + 38, 4);
        // Offset of this entry's local header, followed to read the flags, CRC and sizes stored
        // there.
        const std::size_t local = le(z, at + 42, 4);
        // The name follows the 46-byte fixed part of the central header.
        e.name.assign(z.begin() + static_cast<std::ptrdiff_t>(at + 46),
                      z.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_length));
        EXPECT_EQ(le(z, local, 4), 0x04034b50u);
        e.local_flags = le(z, local + 6, 2);
        e.local_crc = le(z, local + 14, 4);
        e.local_compressed = le(z, local + 18, 4);
        e.local_size = le(z, local + 22, 4);
        e.local_extra = le(z, local + 28, 2);
        entries.push_back(e);
        // Skips the fixed part plus the variable fields: _rels/.rels with no extra field or
        // comment moves on by 46 + 11 = 57 bytes.
        at += 46 + name_length + e.central_extra + comment_length;
    }
    return entries;
}

// Both rows write the same body and only the media list changes; media entries must follow the
// nine fixed parts in the order given.
TEST(DocxPackage, EntriesComeInOrderWithTheirFixedOptions) {
    struct OrderCase {
        const char* name;
        std::vector<MediaFile> media;
        std::vector<std::string> media_entries;
    };
    const OrderCase cases[] = {
        {"no figures", {}, {}},
        {"two figures", two_figures(),
         {"word/media/figure1.png", "word/media/figure1.svg", "word/media/figure2.png", "word/media/figure2.svg"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> package = package_or_fail(two_figure_body, c.media, plain_properties);
        // The fixed parts come first, in this exact order, whatever the media.
        std::vector<std::string> expected = {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                                             "docProps/app.xml", "word/document.xml", "word/styles.xml",
                                             "word/settings.xml", "word/footer1.xml", "word/_rels/document.xml.rels"};
        expected.insert(expected.end(), c.media_entries.begin(), c.media_entries.end());
        const std::vector<RawEntry> entries = raw_entries(package);
        std::vector<std::string> names;
        for (const RawEntry& e : entries) names.push_back(e.name);
        EXPECT_EQ(names, expected);
        for (const RawEntry& e : entries) {
            SCOPED_TRACE(e.name);
            // PNGs are stored (method 0, version 1.0 needed); all other parts are deflated (method
            // 8).
            const bool png = e.name.ends_with(".png");
            EXPECT_EQ(e.method, png ? 0u : 8u);
            EXPECT_EQ(e.needed, png ? 10u : 20u);  // version 2.0 for deflate
            EXPECT_EQ(e.date, 0x0021u);  // 1980-01-01
            EXPECT_EQ(e.time, 0u);       // 00:00:00
            EXPECT_EQ(e.made_by >> 8, 3u);  // Unix
            // The upper 16 bits of the external attributes hold the Unix mode, here a regular file
            // with permissions 644.
            EXPECT_EQ(e.external >> 16, 0100644u);
            EXPECT_EQ(e.central_extra, 0u);
            EXPECT_EQ(e.local_extra, 0u);
            EXPECT_EQ(e.flags & 0x08u, 0u);  // no data descriptor
            EXPECT_EQ(e.local_flags & 0x08u, 0u);
            if (png) {
                // A stored entry's compressed size equals its size.
                EXPECT_EQ(e.compressed, e.size);
            }
        }
        const std::string rels = read_back(package)["word/_rels/document.xml.rels"];
        // Picture relationships appear only when there is media.
        EXPECT_EQ(rels.find("rIdPng") == std::string::npos, c.media.empty());
        const std::string types = read_back(package)["[Content_Types].xml"];
        // The content types declare the png and svg defaults in both rows, even with no figures.
        EXPECT_NE(types.find("<Default Extension=\"png\" ContentType=\"image/png\"/>"), std::string::npos);
        EXPECT_NE(types.find("<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>"), std::string::npos);
    }
}

// Two writes of the same input must give identical bytes, which the fixed zero date and time
// checked above make possible.
TEST(DocxPackage, ContentReadsBackUnchangedAndTwoRunsGiveTheSameBytes) {
    const std::vector<MediaFile> media = two_figures();
    const std::vector<std::uint8_t> first = package_or_fail(two_figure_body, media, plain_properties);
    const std::vector<std::uint8_t> second = package_or_fail(two_figure_body, media, plain_properties);
    EXPECT_EQ(first, second);

    std::map<std::string, std::string> parts = read_back(first);
    // Nine fixed parts plus four media files.
    ASSERT_EQ(parts.size(), 13u);
    // Constant parts must equal the exported constants, and built parts must equal the output of
    // the builders the writer exposes.
    EXPECT_EQ(parts["[Content_Types].xml"], content_types_xml);
    EXPECT_EQ(parts["_rels/.rels"], package_rels_xml);
    EXPECT_EQ(parts["docProps/app.xml"], app_xml);
    EXPECT_EQ(parts["word/styles.xml"], styles_xml);
    EXPECT_EQ(parts["word/settings.xml"], settings_xml);
    EXPECT_EQ(parts["word/footer1.xml"], build_footer_xml("Portal frame"));
    EXPECT_EQ(parts["word/_rels/document.xml.rels"], build_document_rels(media));
    // read_back maps each name to its bytes as a string; media_bytes gives the same form for a
    // MediaFile, whether it was built from a byte vector or from text.
    for (const MediaFile& file : media)
        EXPECT_EQ(parts["word/media/" + file.name], media_bytes(file)) << file.name;

    const std::string& document = parts["word/document.xml"];
    // The body is copied verbatim between the frame strings, with no re-serialisation.
    EXPECT_EQ(document, document_frame_start + two_figure_body + document_frame_end);

    // Every part except the PNGs must parse with libxml2, SVGs included; XML and relationship
    // parts must also begin with the UTF-8 declaration and end with a newline.
    for (const auto& [name, text] : parts) {
        if (name.ends_with(".png")) continue;
        SCOPED_TRACE(name);
        EXPECT_NE(XmlDoc(text).doc, nullptr) << "not well-formed";
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"));
            EXPECT_TRUE(text.ends_with(">\n"));
        }
    }
}

// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320), bit by bit.
std::uint32_t crc32_of(std::string_view data) {
    // Starts from all ones and inverts at the end. 0u - (crc & 1u) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is XORed in only then, without a branch. The usual
    // check value holds: "123456789" gives 0xCBF43926.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(DocxPackage, LargePartsKeepTheirBytesSizesAndCrc) {
    // Parts of a few hundred kilobytes up to over a megabyte of varied text: each is deflated in many
    // pieces and read out by libzip in many reads, and the document's three fragments meet inside them.
    std::string body;
    // A fixed seed and a linear congruential step with unsigned 32-bit wraparound give the same
    // data on every run, so the two packages can be compared byte for byte.
    std::uint32_t state = 12345;
    const auto next = [&] { return state = state * 1103515245u + 12345u; };
    // Text grows until it passes 1.5 MB; the ampersand entity checks that escaped markup passes
    // through untouched.
    while (body.size() < 1'500'000)
        body += "<w:p><w:r><w:t>" + std::to_string(next() % 100000) + " kN &amp; " + std::to_string(next()) +
                "</w:t></w:r></w:p>";
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    while (svg.size() < 300'000) svg += "<line x1=\"" + std::to_string(next() % 900) + "\"/>";
    svg += "</svg>";
    std::vector<std::uint8_t> png(200'000);
    // The top byte of each state fills the picture, since the low bits of a power-of-two
    // congruential generator cycle quickly; random bytes also leave deflate nothing to gain.
    for (std::uint8_t& byte : png) byte = static_cast<std::uint8_t>(next() >> 24);
    const std::vector<MediaFile> media = {{"figure1.png", "rIdPng1", png}, {"figure1.svg", "rIdSvg1", svg}};

    const std::vector<std::uint8_t> package = package_or_fail(body, media, plain_properties);
    // Determinism is checked again at this size, where deflate works over many pieces.
    EXPECT_EQ(package, package_or_fail(body, media, plain_properties));
    std::map<std::string, std::string> parts = read_back(package);
    // Nine fixed parts plus one PNG and one SVG.
    ASSERT_EQ(parts.size(), 11u);
    EXPECT_EQ(parts["word/document.xml"], document_frame_start + body + document_frame_end);
    EXPECT_EQ(parts["word/media/figure1.svg"], svg);
    EXPECT_EQ(parts["word/media/figure1.png"], media_bytes(media[0]));

    // Sizes and CRCs in the central directory are checked against the bytes libzip returned, using
    // the independent CRC above.
    for (const RawEntry& e : raw_entries(package)) {
        SCOPED_TRACE(e.name);
        // parts[e.name] inserts an empty string for a name read_back lacked, so such an entry
        // fails the size and CRC checks.
        const std::string& data = parts[e.name];
        EXPECT_EQ(e.size, data.size());
        EXPECT_EQ(e.crc, crc32_of(data));
        // The local header is completed with the same values once the data is written.
        EXPECT_EQ(e.local_crc, e.crc);
        EXPECT_EQ(e.local_size, e.size);
        EXPECT_EQ(e.local_compressed, e.compressed);
        if (e.name.ends_with(".png")) {
            EXPECT_EQ(e.compressed, e.size);
        } else if (data.size() > 10'000) {
            EXPECT_LT(e.compressed, data.size() / 2);  // text does shrink
        }
    }
}

// The three XML special characters and the apostrophe become entities; the empty creator and
// description still produce their elements.
TEST(DocxPackage, PropertiesAreEscapedAndEmptyOnesGiveEmptyElements) {
    const DocumentProperties properties{"A & B <C> 'q'", "Structural analysis report", "", ""};
    std::map<std::string, std::string> parts = read_back(package_or_fail("", {}, properties));
    const std::string escaped = "A &amp; B &lt;C&gt; &apos;q&apos;";
    EXPECT_EQ(parts["docProps/core.xml"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:coreProperties "
              "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + escaped +
              "</dc:title><dc:subject>Structural analysis report</dc:subject><dc:creator></dc:creator>"
              "<dc:description></dc:description></cp:coreProperties>\n");
    const std::string& footer = parts["word/footer1.xml"];
    EXPECT_NE(footer.find("<w:r><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r><w:r><w:tab/></w:r>"),
              std::string::npos);
    XmlDoc footer_doc(footer);
    ASSERT_NE(footer_doc.doc, nullptr);
    // Parsed back, the footer text returns to the original title, so the escaping round-trips.
    EXPECT_EQ(footer_doc.value("/w:ftr/w:p/w:r[1]/w:t"), "A & B <C> 'q'");
    // Runs are counted from 1: the title, a tab, then the page text and the PAGE and NUMPAGES
    // field instructions at fixed positions; the runs between them are not checked here.
    EXPECT_EQ(footer_doc.value("/w:ftr/w:p/w:r[3]/w:t"), "Page ");
    EXPECT_EQ(footer_doc.value("/w:ftr/w:p/w:r[5]/w:instrText"), " PAGE ");
    EXPECT_EQ(footer_doc.value("/w:ftr/w:p/w:r[9]/w:t"), " of ");
    EXPECT_EQ(footer_doc.value("/w:ftr/w:p/w:r[11]/w:instrText"), " NUMPAGES ");
    // Position of the footer's tab stop, in twentieths of a point.
    EXPECT_EQ(footer_doc.value("/w:ftr/w:p/w:pPr/w:tabs/w:tab/@w:pos"), "9638");
}

TEST(DocxPackage, ConstantPartsHaveTheirSizesAndStyles) {
    // The byte sizes of the constant parts are pinned, so any edit to them shows up here.
    EXPECT_EQ(content_types_xml.size(), 1170u);
    EXPECT_EQ(package_rels_xml.size(), 594u);
    EXPECT_EQ(app_xml.size(), 206u);
    EXPECT_EQ(settings_xml.size(), 340u);

    XmlDoc styles(std::string{styles_xml});
    ASSERT_NE(styles.doc, nullptr);
    // Exactly 18 styles, checked in the listed order of style ids using 1-based XPath positions.
    EXPECT_EQ(styles.value("count(/w:styles/w:style)"), "18");
    const char* ids[] = {"Normal",  "Title",   "Subtitle", "Heading1",  "Heading2",    "Heading3",
                         "TOCHeading", "TOC1", "TOC2",     "Note",      "Warning",     "Figure",
                         "Caption", "TableText", "TableHeader", "TableGap", "TableNormal", "ReportTable"};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(styles.value("/w:styles/w:style[" + std::to_string(i + 1) + "]/@w:styleId"), ids[i]);
    const std::string h1 = "/w:styles/w:style[@w:styleId='Heading1']";
    // Heading 1 starts on a new page and has outline level 0.
    EXPECT_EQ(styles.value("count(" + h1 + "/w:pPr/w:pageBreakBefore)"), "1");
    EXPECT_EQ(styles.value(h1 + "/w:pPr/w:outlineLvl/@w:val"), "0");
    EXPECT_EQ(styles.value(h1 + "/w:name/@w:val"), "heading 1");
    const std::string gap = "/w:styles/w:style[@w:styleId='TableGap']";
    // TableGap sets a run size of 8 half-points and exact line spacing, and no complex-script
    // size.
    EXPECT_EQ(styles.value(gap + "/w:rPr/w:sz/@w:val"), "8");
    EXPECT_EQ(styles.value("count(" + gap + "/w:rPr/w:szCs)"), "0");
    EXPECT_EQ(styles.value(gap + "/w:pPr/w:spacing/@w:lineRule"), "exact");
    const std::string table = "/w:styles/w:style[@w:styleId='ReportTable']";
    EXPECT_EQ(styles.value(table + "/w:basedOn/@w:val"), "TableNormal");
    // ReportTable shades its first row and odd horizontal bands, and draws six borders of size 4
    // in one colour.
    EXPECT_EQ(styles.value(table + "/w:tblStylePr[@w:type='firstRow']/w:tcPr/w:shd/@w:fill"), "1F3864");
    EXPECT_EQ(styles.value(table + "/w:tblStylePr[@w:type='band1Horz']/w:tcPr/w:shd/@w:fill"), "EEF2FA");
    EXPECT_EQ(styles.value("count(" + table + "/w:tblPr/w:tblBorders/*[@w:sz='4'][@w:color='8EA9DB'])"), "6");
    EXPECT_EQ(styles.value("/w:styles/w:style[@w:styleId='TableHeader']/w:basedOn/@w:val"), "TableText");
    EXPECT_EQ(styles.value("/w:styles/w:docDefaults/w:rPrDefault/w:rPr/w:lang/@w:val"), "en-GB");
    EXPECT_EQ(styles.value("count(/w:styles/w:style[@w:default='1'])"), "2");  // Normal and TableNormal

    XmlDoc settings(std::string{settings_xml});
    // Fields are updated when the document opens, and the compatibility mode is 15.
    EXPECT_EQ(settings.value("/w:settings/w:updateFields/@w:val"), "true");
    EXPECT_EQ(settings.value("/w:settings/w:compat/w:compatSetting/@w:val"), "15");
}

TEST(DocxPackage, WriterFailuresBecomeDocumentErrors) {
    // Two media files of one name: libzip refuses the second entry.
    std::vector<MediaFile> media = two_figures();
    // The third entry now has the first one's name. libzip's message comes through after the
    // report's own prefix, and the error is of the Document kind.
    media[2].name = "figure1.png";
    const auto duplicate = write_docx_package("", media, plain_properties);
    ASSERT_FALSE(duplicate.has_value());
    ASSERT_TRUE(std::holds_alternative<ReportError::Document>(duplicate.error().kind));
    EXPECT_EQ(fmt_report_error(duplicate.error()), "cannot write the report document: File already exists");
}

TEST(DocxPackage, EntriesThatWouldNeedZip64AreRefused) {
    struct LimitCase {
        std::uint64_t size;
        bool stored, fits;
    };
    // Stored entries fit up to 0xFFFFFFFE bytes and fail at 0xFFFFFFFF. Deflated entries have a
    // lower limit, fitting at 4,293,656,963 and failing one byte above. Zero fits either way.
    const LimitCase cases[] = {{4'293'656'963u, false, true}, {4'293'656'964u, false, false},
                               {0xFFFFFFFEu, true, true},     {0xFFFFFFFFu, true, false},
                               {0, true, true},               {0, false, true}};
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.stored ? " stored" : " deflated"));
        EXPECT_EQ(detail::entry_fits_without_zip64(c.size, c.stored), c.fits);
    }
}

// --- The package checker on files. ---

TEST(DocxPackageCheckerSlow, AcceptsATwoFigurePackageThatLibreOfficeOpens) {
    TempDir dir;
    const std::filesystem::path file = dir.path / "report.docx";
    write_file(file, package_or_fail(two_figure_body, two_figures(), plain_properties));
    // Writes the two-figure package to a temporary file and expects the checker to exit with
    // status 0; its output is printed if it does not.
    const CheckResult result = run_checker(file, true);
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST(DocxPackageChecker, RejectsBrokenPackages) {
    TempDir dir;
    const std::vector<std::uint8_t> good = package_or_fail(two_figure_body, two_figures(), plain_properties);
    ASSERT_FALSE(good.empty());

    const std::filesystem::path truncated = dir.path / "truncated.docx";
    // Keeping only the first half cuts off the central directory and its end record, so the file
    // is no longer a readable ZIP.
    write_file(truncated, std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));

    // U+FFFE written raw into the body, past the escaping that would drop it.
    const std::filesystem::path nonchar = dir.path / "nonchar.docx";
    write_file(nonchar, package_or_fail("<w:p><w:r><w:t>a\xEF\xBF\xBE</w:t></w:r></w:p>", {}, plain_properties));

    // The second figure's SVG removed from a good package.
    const std::filesystem::path missing = dir.path / "missing.docx";
    write_file(missing, good);
    {
        int error = 0;
        zip_t* archive = zip_open(missing.c_str(), 0, &error);
        ASSERT_NE(archive, nullptr);
        const zip_int64_t index = zip_name_locate(archive, "word/media/figure2.svg", 0);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_delete(archive, static_cast<zip_uint64_t>(index)), 0);
        ASSERT_EQ(zip_close(archive), 0);
    }

    struct BrokenCase {
        std::filesystem::path file;
        const char* complaint;
    };
    // Each broken file must make the checker exit with status 1 and name its fault in the output.
    for (const BrokenCase& c : {BrokenCase{truncated, "not a readable ZIP archive"},
                                BrokenCase{nonchar, "word/document.xml: not well-formed XML"},
                                BrokenCase{missing, "targets missing part word/media/figure2.svg"}}) {
        SCOPED_TRACE(c.file.filename().string());
        const CheckResult result = run_checker(c.file, false);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find(c.complaint), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace package_test
}  // namespace kx::report
