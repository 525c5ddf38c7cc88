// The export-docx command run as a process: the file it writes, its silence on success, its failures.
#include <array>
#include <cstdio>

#include "program_run.hpp"

namespace export_docx_test {
namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;
using kx::testing::ProgramRunSlow;
using kx::testing::read_all;

const std::string data_dir = KX_TEST_DATA_DIR "/";
const std::string examples_dir = KX_SOURCE_DIR "/examples/";

// scripts/check_docx.py --render: the package checks and a LibreOffice conversion to a non-empty PDF.
int check_docx_render(const std::filesystem::path& file, std::string& output) {
    const std::string command = std::string("python3 '") + KX_SOURCE_DIR + "/scripts/check_docx.py' --render '" +
                                file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProgramRunSlow, ExportDocxWritesTheSameCheckedReportTwice) {
    const std::string first = (dir_ / "first.docx").string();
    const std::string second = (dir_ / "second.docx").string();
    const ProcessResult r = run({"export-docx", examples_dir + "portal_frame.json", "--output", first});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(run({"export-docx", examples_dir + "portal_frame.json", "--output", second}).status, 0);
    const std::string bytes = read_all(first);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, read_all(second));

    std::string output;
    EXPECT_EQ(check_docx_render(first, output), 0) << output;
}

TEST_F(ProgramRun, ExportDocxFailuresLeaveTheOutputAlone) {
    const std::filesystem::path target = dir_ / "report.docx";
    {
        std::ofstream(target, std::ios::binary) << "earlier report";
    }

    // Validation errors: one line per diagnostic, warnings included, status 1.
    const ProcessResult invalid = run({"export-docx", data_dir + "one_error_one_warning.json", "--output", target.string()});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_TRUE(invalid.err.starts_with("ERROR FEM003: ")) << invalid.err;
    EXPECT_NE(invalid.err.find("\nWARNING FEM101: "), std::string::npos) << invalid.err;
    EXPECT_EQ(invalid.out, "");

    // An unreadable project: status 2 with "error: ".
    const ProcessResult missing = run({"export-docx", (dir_ / "missing.json").string(), "--output", target.string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.starts_with("error: ")) << missing.err;
    EXPECT_TRUE(missing.err.ends_with("No such file or directory (os error 2)\n")) << missing.err;
    EXPECT_EQ(read_all(target), "earlier report");

    // An output in a directory that does not exist: the path as given, and the system's message.
    const std::string nowhere = (dir_ / "no-such-dir" / "report.docx").string();
    const ProcessResult unwritable = run({"export-docx", examples_dir + "portal_frame.json", "--output", nowhere});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_EQ(unwritable.err, "error: cannot write " + nowhere + ": No such file or directory (os error 2)\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no-such-dir"));

    // Nothing but the target in the directory: no temporary file was left behind.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr") ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace export_docx_test
