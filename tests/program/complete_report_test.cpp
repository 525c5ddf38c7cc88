// Complete reports of the shipped examples written by the program: every variant passes the package
// checker, two small ones are converted to PDF by LibreOffice (which the test set-up installs: a missing
// soffice fails the check), and the buckling chapter is read back from the documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/docx_reading.hpp"
#include "program_run.hpp"

namespace complete_report_test {
namespace {

using kx::report::testing::Paragraph;
using kx::report::testing::XmlDoc;
using kx::testing::ProcessResult;
using kx::testing::ProgramRun;
using kx::testing::ProgramRunSlow;
using kx::testing::read_all;

// The shipped examples come from the source tree, and the extra test projects come from the test
// data directory.
const std::string examples_dir = KX_SOURCE_DIR "/examples/";
const std::string data_dir = KX_TEST_DATA_DIR "/";

// The bytes of the file, as the docx reading helpers take them.
std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
    const std::string text = read_all(path);
    return {text.begin(), text.end()};
}

// The paragraphs of the document's body outside tables, and its tables' rows.
struct Document {
    std::vector<Paragraph> paragraphs;
    // Each table is a list of rows, and each row is a list of cell texts.
    std::vector<std::vector<std::vector<std::string>>> tables;
};

// Unpacks the package into its parts by name and parses word/document.xml. If that part is
// missing, the failure is recorded and an empty Document is returned, so the callers' size checks
// fail instead of crashing.
Document read_document(const std::filesystem::path& path) {
    const std::map<std::string, std::string> parts = kx::report::testing::read_back(bytes_of(path));
    Document document;
    const auto found = parts.find("word/document.xml");
    if (found == parts.end()) {
        ADD_FAILURE() << "no document.xml in " << path;
        return document;
    }
    const XmlDoc doc(found->second);
    document.paragraphs = kx::report::testing::top_paragraphs(doc);
    document.tables = kx::report::testing::all_tables(doc);
    return document;
}

// The paragraphs of the chapter with this Heading1, up to the next Heading1.
std::vector<Paragraph> chapter(const Document& document, const std::string& title) {
    std::vector<Paragraph> out;
    bool inside = false;
    for (const Paragraph& p : document.paragraphs) {
        // Each Heading1 switches collecting on or off, depending on whether its text equals the
        // title. The matching heading is itself the first paragraph of the result. For the
        // headings "Model", "Elastic buckling", "Results", the result runs from "Elastic buckling"
        // up to, but not including, "Results". A title that occurs twice gives both chapters
        // joined, and a title that never occurs gives an empty vector.
        if (p.style == "Heading1") inside = p.text == title;
        if (inside) out.push_back(p);
    }
    return out;
}

// Three examples times three variants give nine reports.
TEST_F(ProgramRunSlow, ExamplesGiveCheckedReportsInEveryVariant) {
    struct Example {
        const char* file;
        std::vector<std::string> extra;  // arguments every variant gets
    };
    const Example examples[] = {
        {"portal_frame.json", {}},
        {"truss.json", {}},
        {"pinned_column.json", {"--buckling", "3"}},
    };
    struct Variant {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Variant variants[] = {{"plain", {}}, {"no-figures", {"--no-figures"}}, {"print", {"--theme", "print"}}};
    for (const Example& example : examples)
        for (const Variant& variant : variants) {
            const std::string name = std::string(example.file) + " " + variant.name;
            SCOPED_TRACE(name);
            // The file name joins the variant and the example, so the nine reports never overwrite
            // one another.
            const std::filesystem::path output = dir_ / (std::string(variant.name) + "-" + example.file + ".docx");
            std::vector<std::string> words{"export-docx", examples_dir + example.file, "--output", output.string()};
            // The example's own arguments come first, then the variant's.
            words.insert(words.end(), example.extra.begin(), example.extra.end());
            words.insert(words.end(), variant.arguments.begin(), variant.arguments.end());
            const ProcessResult r = run(words);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // Two small reports go through LibreOffice: about 10 s each, so no more on a 2-core CI machine.
            const bool render = name == "pinned_column.json plain" || name == "portal_frame.json print";
            // The checker is asked to render only for the two reports chosen above, and its output
            // is printed if its status is not 0.
            const kx::report::testing::CheckResult checked = kx::report::testing::run_checker(output, render);
            EXPECT_EQ(checked.status, 0) << checked.output;

            const std::vector<std::string> entries = kx::report::testing::entry_names(bytes_of(output));
            // Figures are stored as package entries under word/media/. The no-figures variant must
            // have none, and every other variant must have at least one.
            const bool has_media =
                std::any_of(entries.begin(), entries.end(), [](const std::string& e) { return e.starts_with("word/media/"); });
            EXPECT_EQ(has_media, std::string(variant.name) != "no-figures");
        }
}

TEST_F(ProgramRun, PinnedColumnReportShowsItsCriticalLoadFactor) {
    const std::filesystem::path output = dir_ / "column.docx";
    const ProcessResult r =
        run({"export-docx", examples_dir + "pinned_column.json", "--buckling", "2", "--output", output.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Document document = read_document(output);
    const std::vector<Paragraph> buckling = chapter(document, "Elastic buckling");
    // Index 0 is the chapter's own Heading1, and index 2 is the section heading for the load case.
    ASSERT_GE(buckling.size(), 4u);
    EXPECT_EQ(buckling[2], (Paragraph{"Heading2", "Load case 1 \"Axial load\""}));
    // Four elements give 9.87466·EI/(L²P) = 9.87466·2e7/(16·1e6) = 12.343, Euler's π²EI/(L²P) 12.337.
    const std::vector<std::string> mode_row{"Mode", "α_cr", "Relative residual"};
    bool found = false;
    // Any table whose first row is this header counts. With --buckling 2 it holds the header and
    // two mode rows, so three rows in all.
    for (const auto& table : document.tables)
        if (!table.empty() && table[0] == mode_row) {
            found = true;
            ASSERT_EQ(table.size(), 3u);
            EXPECT_EQ(table[1][0], "1");
            // The load factor 12.343 is printed with two decimals as 12.34.
            EXPECT_EQ(table[1][1], "12.34");
            EXPECT_EQ(table[2][0], "2");
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(buckling[4], (Paragraph{"Normal", "Computed with 4 internal parts per frame member."}));
    ASSERT_GE(buckling.size(), 7u);
    // A figure paragraph followed by its caption. Only the end of the caption is compared, which
    // leaves its leading text unchecked.
    EXPECT_EQ(buckling[5].style, "Figure");
    EXPECT_EQ(buckling[6].style, "Caption");
    EXPECT_TRUE(buckling[6].text.ends_with(". Buckling mode 1, α_cr = 12.34, Load case 1 \"Axial load\".")) << buckling[6].text;
}

TEST_F(ProgramRun, BucklingSectionsFollowActiveCasesThenCombinations) {
    const std::filesystem::path output = dir_ / "order.docx";
    const ProcessResult r = run({"export-docx", data_dir + "buckling_order.json", "--buckling", "2", "--no-figures",
                                 "--output", output.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Paragraph> buckling = chapter(read_document(output), "Elastic buckling");
    std::vector<std::string> sections;
    for (const Paragraph& p : buckling)
        if (p.style == "Heading2") sections.push_back(p.text);
    // Load case 2 is absent from the headings. The cases come in their own order, and combinations
    // follow all of them.
    EXPECT_EQ(sections, (std::vector<std::string>{"Load case 1 \"Push\"", "Load case 3 \"Pull\"",
                                                  "Load combination 1 \"ULS\""}));
    // The case in tension has no mode: its heading and the one sentence.
    const auto pull = std::find(buckling.begin(), buckling.end(), Paragraph{"Heading2", "Load case 3 \"Pull\""});
    ASSERT_NE(pull, buckling.end());
    // Each step past "Pull" is checked against the end before it is dereferenced, so a short
    // chapter fails the assertion instead of reading past the vector.
    ASSERT_NE(pull + 1, buckling.end());
    EXPECT_EQ(*(pull + 1), (Paragraph{"Normal", "No member is in compression: no critical load factor exists."}));
    ASSERT_NE(pull + 2, buckling.end());
    EXPECT_EQ(*(pull + 2), (Paragraph{"Heading2", "Load combination 1 \"ULS\""}));
}

}  // namespace
}  // namespace complete_report_test
