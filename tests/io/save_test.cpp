// Saving a project: the saved text, and what reaches the disk on success and on failure.
#include "io/save.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "io/load.hpp"
#include "io/project_io_error.hpp"
#include "project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kx;
using io::Project;
using namespace kx::io::testing;

// A quiet NaN serves as the non-finite value that save_project has to refuse.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Opens in binary mode and reads every byte with no newline translation, so comparisons see
// exactly what the save wrote.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the directory; on
// failure an empty path comes back, which SetUp turns into a failed assertion.
fs::path make_temp_dir() {
    std::string pattern = (fs::path(::testing::TempDir()) / "kx_save_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Checks the layout of the text. A negative zero keeps its sign, and a positive zero thermal
// expansion never appears as 0.0. Metadata keys sort by byte value, so "B" comes before "a".
// Spring values keep their signs, and pins come out sorted whatever order they were given in.
TEST(ProjectToJson, TextKeepsNegativeZeroAndSortsMetadataAndPins) {
    Project p = sample_project();
    p.model.materials[2] = steel(2);
    p.model.materials[2].thermal_expansion = -0.0;
    p.model.materials[1].thermal_expansion = 0.0;
    p.model.nodes[1].metadata = {{"b", "x"}, {"a", "y"}, {"B", "z"}};
    p.model.supports[2] = core::Support{.kx = 0.0, .ky = -0.0, .krz = 0.0};
    p.pinned_results = {io::ResultPin::reaction, io::ResultPin::deflection};

    const auto text = io::project_to_json(p);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->ends_with("\n}\n"));
    EXPECT_EQ(text->find("\"thermal_expansion\": -0.0,"), std::string::npos);  // last key: no comma
    EXPECT_NE(text->find("\"thermal_expansion\": -0.0\n"), std::string::npos);
    EXPECT_EQ(text->find("\"thermal_expansion\": 0.0"), std::string::npos);
    // The searched substrings also fix the indentation: metadata entries and spring values sit
    // eight spaces deep and pins four, so a different indent width fails these checks.
    EXPECT_NE(text->find("\"metadata\": {\n        \"B\": \"z\",\n        \"a\": \"y\",\n        \"b\": \"x\"\n"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("\"springs\": [\n        0.0,\n        -0.0,\n        0.0\n      ]"), std::string::npos)
        << *text;
    EXPECT_NE(text->find("\"pinned_results\": [\n    \"deflection\",\n    \"reaction\"\n  ]\n}\n"),
              std::string::npos);
    EXPECT_EQ(text->find("gravity"), std::string::npos);  // default gravity of every case left out
}

// Each test gets its own fresh temporary directory, removed with everything in it afterwards, so
// entries() shows every file a save leaves behind, temporary ones included.
class SaveProject : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns bare file names rather than full paths, in directory iteration order; the checks
    // below use it only when it holds zero or one entry.
    std::vector<fs::path> entries() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename());
        return found;
    }
    fs::path dir;
};

// The empty directory afterwards shows that a failed save leaves neither a partial target nor a
// leftover temporary file.
TEST_F(SaveProject, NonFiniteValueTouchesNothingOnDisk) {
    Project p = sample_project();
    p.model.nodes[2].x = nan;
    const fs::path target = dir / "p.json";
    const auto saved = io::save_project(target, p);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(std::holds_alternative<io::ProjectIoError::NonFiniteValue>(saved.error().kind));
    EXPECT_TRUE(entries().empty());  // neither the target nor a temporary file
}

TEST_F(SaveProject, WriteFailuresBecomeWriteFailedAndCreateNothing) {
    // The parent directory does not exist, so the write fails, and the displayed text carries the
    // system's message and error number after the path.
    const fs::path missing = dir / "missing" / "p.json";
    const auto saved = io::save_project(missing, sample_project());
    ASSERT_FALSE(saved);
    ASSERT_TRUE(std::holds_alternative<io::ProjectIoError::WriteFailed>(saved.error().kind));
    EXPECT_EQ(io::display_project_io_error(saved.error()),
              "cannot write " + missing.string() + ": No such file or directory (os error 2)");
    EXPECT_TRUE(entries().empty());

    // A path ending in .. names no file, and it is refused with a message of its own instead of an
    // OS error.
    const auto no_name = io::save_project(dir / "..", sample_project());
    ASSERT_FALSE(no_name);
    const auto* failed = std::get_if<io::ProjectIoError::WriteFailed>(&no_name.error().kind);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error.message, "path does not name a file");
}

TEST_F(SaveProject, SavesReplacesAndReloadsToTheSameBytes) {
    Project p = sample_project();
    p.model.sections[2] = core::Section{.id = 2, .name = "B", .shape = core::BuiltUp{}};
    p.model.load_cases[1].support_displacements[1] = core::SupportDisplacement{0.0, -0.01, 0.0};
    p.model.analysis.order = core::AnalysisOrder::second_order;
    p.pinned_results = {io::ResultPin::moment};
    const fs::path target = dir / "frame.json";
    {
        // A file with other content already sits at the target, so the save has to replace it.
        std::ofstream old(target);
        old << "old content";
    }

    // The file on disk must equal project_to_json byte for byte, and only the target may remain,
    // so a successful replace leaves no temporary file.
    ASSERT_TRUE(io::save_project(target, p));
    const std::string first = read_bytes(target);
    const auto expected = io::project_to_json(p);
    ASSERT_TRUE(expected);
    EXPECT_EQ(first, *expected);
    EXPECT_EQ(entries(), std::vector<fs::path>{"frame.json"});

    // Reads with default rules; the field-by-field checks cover the parts changed above, such as
    // the built-up section, the support displacement, the second-order setting and the moment pin.
    const auto reloaded = io::load_project(target, io::ReadRules{});
    ASSERT_TRUE(reloaded) << io::display_project_io_error(reloaded.error());
    EXPECT_EQ(reloaded->model.nodes, p.model.nodes);
    EXPECT_EQ(reloaded->model.members, p.model.members);
    EXPECT_EQ(reloaded->model.sections, p.model.sections);
    EXPECT_EQ(reloaded->model.load_cases, p.model.load_cases);
    EXPECT_EQ(reloaded->model.member_loads, p.model.member_loads);
    EXPECT_EQ(reloaded->model.analysis, p.model.analysis);
    EXPECT_EQ(reloaded->pinned_results, p.pinned_results);
    EXPECT_EQ(reloaded->units, p.units);

    // Saving the reloaded project must reproduce the first bytes, so a load followed by a save is
    // a fixed point.
    ASSERT_TRUE(io::save_project(target, *reloaded));
    EXPECT_EQ(read_bytes(target), first);
}

// Every shipped example loads, saves and reloads to identical bytes; saving twice gives identical bytes.
// The shipped files are written by hand, so their first save may lay them out differently; from then
// on, saving what was loaded gives the same bytes again.
TEST_F(SaveProject, ShippedExamplesSaveToTheSameBytesOnceSaved) {
    // KX_SOURCE_DIR comes from the build; only .json files in examples are checked, and the test
    // is skipped when there are none.
    const fs::path examples = fs::path(KX_SOURCE_DIR) / "examples";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        const auto loaded = io::load_project(entry.path(), io::ReadRules{});
        ASSERT_TRUE(loaded) << io::display_project_io_error(loaded.error());
        const fs::path target = dir / entry.path().filename();
        ASSERT_TRUE(io::save_project(target, *loaded));
        const std::string saved = read_bytes(target);

        const auto reloaded = io::load_project(target, io::ReadRules{});
        ASSERT_TRUE(reloaded) << io::display_project_io_error(reloaded.error());
        ASSERT_TRUE(io::save_project(target, *reloaded));
        EXPECT_EQ(read_bytes(target), saved);
        // Serializing the first load gives the same text as the saved file, so the first save
        // already reaches the layout that every later save keeps.
        const auto again = io::project_to_json(*loaded);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, saved);
    }
    if (seen == 0) GTEST_SKIP() << "no example projects in " << examples;
}

}  // namespace
