// The export-svg command run as a process: its failures with their statuses and lines, and the groups and
// title texts of the drawings it writes, read back with libxml2.
#include <string>
#include <vector>

#include "program_run.hpp"
#include "support/svg_document.hpp"

namespace export_svg_test {
namespace {

using kx::report::testing::group_ids;
using kx::report::testing::in_group;
using kx::report::testing::parse_svg;
using kx::report::testing::SvgElement;
using kx::testing::ProcessResult;
using kx::testing::ProgramRun;
using kx::testing::read_all;

// The trailing slash lets each test append a bare file name to the test data directory.
const std::string data_dir = KX_TEST_DATA_DIR "/";
const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";

// Every row here must fail without touching the file at the output path, so the target is filled
// beforehand and read back after each run.
TEST_F(ProgramRun, ExportSvgFailuresPrintTheirLinesAndLeaveTheOutputAlone) {
    const std::filesystem::path target = dir_ / "drawing.svg";
    {
        // The inner scope closes the stream before any run, so the later reads see these bytes on
        // disk; an unchanged "earlier drawing" shows a failing run neither truncated nor replaced
        // the file.
        std::ofstream(target, std::ios::binary) << "earlier drawing";
    }
    // One message covers both page bounds, and both are inclusive: 239 px wide fails here, while
    // the page test below succeeds with 240 wide and 10000 high.
    const std::string page = "error: --width must be 240..=10000 px and --height must be 200..=10000 px\n";
    struct Failure {
        const char* name;
        std::vector<std::string> words;  // after the output option
        int status;
        std::string err;
    };
    // Status 2 marks a bad request or unreadable input, and status 1 marks a project that fails
    // validation or analysis; the rows with two bad options fix which check runs first.
    const std::vector<Failure> failures = {
        // The page is checked before the file is read.
        {"narrow page, missing file", {(dir_ / "missing.json").string(), "--width", "239"}, 2, page},
        {"tall page", {portal, "--height", "10001"}, 2, page},
        {"unknown case", {portal, "--case", "nosuch"}, 2, "error: no load case matches `nosuch`\n"},
        {"unknown combination", {portal, "--combination", "nosuch"}, 2,
         "error: no load combination matches `nosuch`\n"},
        {"case checked before combination", {portal, "--case", "nosuch", "--combination", "nope"}, 2,
         "error: no load case matches `nosuch`\n"},
        {"no active case, diagram", {data_dir + "inactive_cantilever.json", "--diagram", "m"}, 2,
         "error: a result layer needs a load case or combination to analyse\n"},
        {"no active case, reactions", {data_dir + "inactive_cantilever.json", "--reactions"}, 2,
         "error: a result layer needs a load case or combination to analyse\n"},
        {"no active case, buckling", {data_dir + "inactive_cantilever.json", "--diagram", "buckling"}, 2,
         "error: a buckling mode needs a load case or combination\n"},
        {"nothing in compression", {data_dir + "cantilever_in_tension.json", "--diagram", "buckling"}, 1,
         "error: mode 1 does not exist: 0 critical load factor(s) found\n"},
        {"validation error", {data_dir + "one_error_one_warning.json", "--diagram", "deformed"}, 1,
         "ERROR FEM003: Member 1 references material 9, which does not exist.\n"
         "WARNING FEM101: Node 3 is not connected to any member.\n"},
    };
    // Each row's words follow "export-svg --output <target>", and SCOPED_TRACE names the row in
    // any failure message, since all rows share one test.
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> words{"export-svg", "--output", target.string()};
        words.insert(words.end(), f.words.begin(), f.words.end());
        const ProcessResult r = run(words);
        EXPECT_EQ(r.status, f.status);
        EXPECT_EQ(r.err, f.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_all(target), "earlier drawing");
    }

    // An output that names a directory: the path as given and the system's message; the directory stays.
    const std::filesystem::path directory = dir_ / "drawings";
    // An empty directory at the output path makes the write itself fail with the system's error
    // rather than a usage error.
    std::filesystem::create_directory(directory);
    const ProcessResult unwritable = run({"export-svg", portal, "--output", directory.string()});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_EQ(unwritable.err, "error: cannot write " + directory.string() + ": Is a directory (os error 21)\n");
    EXPECT_EQ(unwritable.out, "");
    // After the failed write the directory is still there and still empty, so nothing was written
    // into it or in its place.
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_TRUE(std::filesystem::is_empty(directory));

    // Nothing but the target, the directory and the captured streams: no temporary file was left behind.
    std::size_t entries = 0;
    // The fixture's captured "stdout" and "stderr" files are skipped, so the count of 2 is exactly
    // drawing.svg and the drawings directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr") ++entries;
    EXPECT_EQ(entries, 2u);
}

// Each row is one successful run, checked by the order of its top-level group ids and by three of
// the title-block texts. With a combination given, even together with a case, the subtitle names
// the combination and no "loads" group is drawn; the buckling rows have no "loads" group either.
TEST_F(ProgramRun, ExportSvgDrawsTheRequestedLayers) {
    // The expected analysis line for second-order runs, written with UTF-8 escapes; rows append ",
    // " to it as a prefix.
    const std::string second_order_line = "Second-order (P-\xCE\x94/P-\xCE\xB4)";
    struct Drawing {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> groups;
        std::string subtitle;
        std::string notes_start;     // the notes line begins with this
        std::string analysis_start;  // the analysis line begins with this
    };
    // An empty subtitle skips that check, while an empty analysis_start requires the analysis text
    // to be exactly empty.
    const std::vector<Drawing> drawings = {
        {"no layer", {portal}, {"structure", "loads", "title-block"}, "Load case 1 Dead", "Geometry and loads only", ""},
        {"deformed", {portal, "--diagram", "deformed"}, {"structure", "deformed", "loads", "title-block"},
         "Load case 1 Dead", "Deformation \xC3\x97", "First-order linear"},
        {"moment diagram", {portal, "--diagram", "m"}, {"diagram", "structure", "loads", "title-block"},
         "Load case 1 Dead", "M diagram: largest |M| = ", "First-order linear"},
        {"reactions", {portal, "--reactions"}, {"structure", "loads", "reactions", "title-block"}, "Load case 1 Dead",
         "Support reactions", "First-order linear"},
        {"buckling", {portal, "--diagram", "buckling"}, {"structure", "buckling-mode", "title-block"},
         "Load case 1 Dead", "Mode shape normalized (dimensionless), drawn 0.48 m high", "Elastic buckling mode 1, "},
        {"buckling mode 2 of the combination", {portal, "--combination", "uls", "--diagram", "buckling", "--mode", "2"},
         {"structure", "buckling-mode", "title-block"}, "Load combination 1 ULS", "Mode shape normalized",
         "Elastic buckling mode 2, "},
        {"all cases inactive", {data_dir + "inactive_cantilever.json"}, {"structure", "title-block"}, "Geometry",
         "Geometry only", ""},
        {"case by name", {portal, "--case", "dead"}, {"structure", "loads", "title-block"}, "Load case 1 Dead",
         "Geometry and loads only", ""},
        {"case by ID", {portal, "--case", "2"}, {"structure", "loads", "title-block"}, "Load case 2 Wind",
         "Geometry and loads only", ""},
        {"case and combination", {portal, "--case", "1", "--combination", "1"}, {"structure", "title-block"},
         "Load combination 1 ULS", "Geometry only", ""},
        {"case and combination, deformed", {portal, "--case", "1", "--combination", "1", "--diagram", "deformed"},
         {"structure", "deformed", "title-block"}, "Load combination 1 ULS", "Deformation \xC3\x97",
         "First-order linear"},
        {"second order", {portal, "--theory", "second-order", "--diagram", "deformed"},
         {"structure", "deformed", "loads", "title-block"}, "Load case 1 Dead", "Deformation \xC3\x97",
         second_order_line + ", "},
        {"second-order project", {data_dir + "second_order_cantilever.json", "--diagram", "deformed"},
         {"structure", "deformed", "loads", "title-block"}, "Load case 1 Dead", "Deformation \xC3\x97",
         second_order_line + ", "},
        {"second-order project drawn to first order", {data_dir + "second_order_cantilever.json", "--theory",
                                                      "first-order", "--diagram", "v"},
         {"diagram", "structure", "loads", "title-block"}, "", "V diagram: largest |V| = ", "First-order linear"},
    };
    // All rows reuse one output path.
    const std::string output = (dir_ / "drawing.svg").string();
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(d.name);
        // Removing the file first means a drawing left by the previous row cannot pass for this
        // row's output.
        std::filesystem::remove(output);
        std::vector<std::string> words{"export-svg", "--output", output};
        words.insert(words.end(), d.words.begin(), d.words.end());
        const ProcessResult r = run(words);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const auto elements = parse_svg(read_all(output));
        // An ASSERT inside the loop returns from the whole test, so an unparsable drawing ends the
        // remaining rows as well.
        ASSERT_TRUE(elements.has_value());
        EXPECT_EQ(group_ids(*elements), d.groups);
        const auto texts = in_group(*elements, "title-block", "text");
        // The title block must hold exactly six texts; the checks below read index 1 as the
        // subtitle, 3 as the notes line and 5 as the analysis line.
        ASSERT_EQ(texts.size(), 6u);
        if (!d.subtitle.empty()) {
            EXPECT_EQ(texts[1].text, d.subtitle);
        }
        EXPECT_TRUE(texts[3].text.starts_with(d.notes_start)) << texts[3].text;
        if (d.analysis_start.empty())
            EXPECT_EQ(texts[5].text, "");
        else
            EXPECT_TRUE(texts[5].text.starts_with(d.analysis_start)) << texts[5].text;
    }
}

// Uses the smallest accepted width and the largest accepted height, together with the print theme
// and no labels.
TEST_F(ProgramRun, ExportSvgPageThemeAndLabels) {
    const std::string output = (dir_ / "drawing.svg").string();
    ASSERT_EQ(run({"export-svg", portal, "--output", output, "--width", "240", "--height", "10000", "--theme", "print",
                   "--no-labels"})
                  .status,
              0);
    const std::string text = read_all(output);
    const auto elements = parse_svg(text);
    ASSERT_TRUE(elements.has_value());
    const SvgElement& root = elements->front();
    // The root's size attributes are written with two decimals, so 240 px becomes "240.00".
    EXPECT_EQ(root.at("width"), "240.00");
    EXPECT_EQ(root.at("height"), "10000.00");
    // The element right after the root carries the page background fill.
    EXPECT_EQ(elements->at(1).at("fill"), "#ffffff");  // the print background
    EXPECT_EQ(in_group(*elements, "title-block", "text").at(0).text, "Portal frame");
    // Without labels the structure holds no text at all (the node labels A to D and member labels are gone).
    EXPECT_TRUE(in_group(*elements, "structure", "text").empty());

    // The same request gives the same bytes.
    ASSERT_EQ(run({"export-svg", portal, "--output", output, "--width", "240", "--height", "10000", "--theme", "print",
                   "--no-labels"})
                  .status,
              0);
    // A second identical request must reproduce the first file byte for byte.
    EXPECT_EQ(read_all(output), text);
}

}  // namespace
}  // namespace export_svg_test
