// The buckling command run as a process: the document on standard output or in a file, and the statuses.
#include <nlohmann/json.hpp>

#include "program_run.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

const std::string cli_data = KX_SOURCE_DIR "/tests/cli/data/";
const std::string program_data = KX_TEST_DATA_DIR "/";

nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

TEST_F(ProgramRun, BucklingPrintsOrWritesItsDocument) {
    // Two modes are asked for, and mode numbers count from 1: index 1 of "modes" carries mode 2.
    const ProcessResult printed = run({"buckling", cli_data + "pinned_column.json", "--modes", "2"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.err, "");
    // The printed document must end in its closing brace and one newline, with nothing written
    // after it.
    ASSERT_TRUE(printed.out.ends_with("}\n"));
    // The third argument turns exceptions off, so text that is not JSON gives a discarded value
    // rather than throwing.
    const nlohmann::json document = parsed(printed.out);
    EXPECT_EQ(document["status"], "success");
    ASSERT_EQ(document["modes"].size(), 2u);
    EXPECT_EQ(document["modes"][1]["mode"], 2u);

    const std::string target = (dir_ / "modes.json").string();
    const ProcessResult written =
        run({"buckling", cli_data + "pinned_column.json", "--combination", "Push twice", "--output", target});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(parsed(kx::testing::read_all(target))["source"]["load_combination_id"], 1u);
}

TEST_F(ProgramRun, BucklingFailureStatuses) {
    // Naming both a case and a combination is refused with status 2 and a message on standard
    // error. A failure document still reaches standard output.
    const ProcessResult both =
        run({"buckling", cli_data + "pinned_column.json", "--case", "Push", "--combination", "Push twice"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "error: name either --case or --combination, not both\n");
    EXPECT_EQ(parsed(both.out)["status"], "failed");

    // A project that cannot be read also ends with status 2, and its document has a null
    // model_revision.
    const ProcessResult missing = run({"buckling", (dir_ / "absent.json").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(parsed(missing.out)["model_revision"].is_null());

    // A model that fails validation gives status 1, not 2, and its error lines on standard error
    // begin with "ERROR ".
    const ProcessResult invalid = run({"buckling", program_data + "one_error_one_warning.json"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_TRUE(invalid.err.starts_with("ERROR ")) << invalid.err;
    EXPECT_EQ(parsed(invalid.out)["error"], "model validation failed with 1 error(s)");
}

}  // namespace
