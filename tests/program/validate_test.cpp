// The validate command run as a process: its lines, its JSON report and its exit statuses.
#include "program_run.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

// The trailing slash lets each test append a bare file name to the data directory.
const std::string data_dir = KX_TEST_DATA_DIR "/";
const std::string examples_dir = KX_SOURCE_DIR "/examples/";

// Each example must validate cleanly. The summary line is the whole of standard output, and
// standard error stays empty. SCOPED_TRACE names the file that failed.
TEST_F(ProgramRun, ValidateCleanExamples) {
    for (const char* name : {"portal_frame.json", "truss.json"}) {
        SCOPED_TRACE(name);
        const std::string path = examples_dir + name;
        const ProcessResult r = run({"validate", path});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, path + ": valid (0 errors, 0 warnings)\n");
        EXPECT_EQ(r.err, "");
    }
}

// Diagnostics come first, the error before the warning, and the summary line comes last with
// singular "error" and "warning" for a count of one. Exit status 1 marks a model that loaded but
// is invalid.
TEST_F(ProgramRun, ValidateReportsErrorAndWarning) {
    const std::string path = data_dir + "one_error_one_warning.json";
    const ProcessResult r = run({"validate", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "ERROR FEM003: Member 1 references material 9, which does not exist.\n"
              "WARNING FEM101: Node 3 is not connected to any member.\n" +
                  path + ": INVALID (1 error, 1 warning)\n");
    EXPECT_EQ(r.err, "");
}

// At each level the JSON report lists its keys alphabetically, with a two-space indent.
// Diagnostics keep the order of the text report. Standard error stays empty even though the model
// is invalid.
TEST_F(ProgramRun, ValidateJsonReport) {
    const std::string path = data_dir + "one_error_one_warning.json";
    const ProcessResult r = run({"validate", path, "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "{\n"
              "  \"diagnostics\": [\n"
              "    {\n"
              "      \"code\": \"FEM003\",\n"
              "      \"entity\": {\n"
              "        \"id\": 1,\n"
              "        \"kind\": \"member\"\n"
              "      },\n"
              "      \"message\": \"Member 1 references material 9, which does not exist.\",\n"
              "      \"severity\": \"error\"\n"
              "    },\n"
              "    {\n"
              "      \"code\": \"FEM101\",\n"
              "      \"entity\": {\n"
              "        \"id\": 3,\n"
              "        \"kind\": \"node\"\n"
              "      },\n"
              "      \"message\": \"Node 3 is not connected to any member.\",\n"
              "      \"severity\": \"warning\"\n"
              "    }\n"
              "  ],\n"
              "  \"errors\": 1,\n"
              "  \"file\": \"" + path + "\",\n"
              "  \"valid\": false,\n"
              "  \"warnings\": 1\n"
              "}\n");
}

TEST_F(ProgramRun, ValidateMissingFile) {
    // The fixture's fresh temporary directory never holds this file, so loading fails with "No
    // such file or directory".
    const std::string path = (dir_ / "missing.json").string();
    const std::string load_error = "cannot read " + path + ": No such file or directory (os error 2)";

    // Status 2 separates a file that cannot be loaded from an invalid model (status 1), and the
    // text report prints nothing on standard output.
    const ProcessResult text = run({"validate", path});
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "error: " + load_error + "\n");

    // With --json placed before the path, the JSON still carries the load error between "file" and
    // "valid" in key order, and the same message also goes to standard error.
    const ProcessResult json = run({"validate", "--json", path});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.out, "{\n  \"file\": \"" + path + "\",\n  \"load_error\": \"" + load_error +
                            "\",\n  \"valid\": false\n}\n");
    EXPECT_EQ(json.err, "error: " + load_error + "\n");
}

// /dev/full opens but fails every write with ENOSPC. Because a path is given, `run` does not
// collect standard output, so only the status and standard error are checked, in both report
// forms.
TEST_F(ProgramRun, ValidateFailsWhenStandardOutputCannotBeWritten) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> words{"validate", examples_dir + "portal_frame.json"};
        if (json) words.push_back("--json");
        const ProcessResult r = run(words, "/dev/full");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write standard output: No space left on device (os error 28)\n");
    }
}

}  // namespace
