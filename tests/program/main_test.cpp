// The program entry as a process: what happens when the reader of standard output has gone, and output files
// that are the project itself or links.
#include <fcntl.h>
#include <unistd.h>

#include "program_run.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;
using kx::testing::read_all;

TEST_F(ProgramRun, ClosedPipeIsAReportedWriteError) {
    // The read end is closed before the program starts, so its first write to standard output meets a
    // pipe without a reader: without SIGPIPE ignored, the signal would end it with no message.
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::vector<std::string> command_lines[] = {
        {"validate", portal}, {"validate", portal, "--json"}, {"info"}, {"--version"}, {"help", "validate"}};
    for (const std::vector<std::string>& words : command_lines) {
        SCOPED_TRACE(words.front() + " " + words.back());
        int pipe_ends[2];
        ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        close(pipe_ends[0]);
        const ProcessResult r = run_with_stdout_fd(words, pipe_ends[1]);
        close(pipe_ends[1]);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write standard output: Broken pipe (os error 32)\n");
    }
}

// Every command that writes a separate output refuses one that is the project file itself (the same name, a
// symbolic link to it, a hard link of it) before anything is read or written: one line naming both, status 2, and
// the project byte for byte as it was.
TEST_F(ProgramRun, AnOutputThatIsTheProjectFileIsRefused) {
    const std::string portal = read_all(KX_SOURCE_DIR "/examples/portal_frame.json");
    const std::string project = (dir_ / "self.json").string();
    std::ofstream(project, std::ios::binary) << portal;
    std::filesystem::create_symlink("self.json", dir_ / "symbolic.json");
    std::filesystem::create_hard_link(project, dir_ / "hard.json");
    // Each command with one of the ways to name the project; the check itself is tested for every way on its own.
    const std::pair<std::string, const char*> runs[] = {
        {"analyze", "self.json"},
        {"buckling", "symbolic.json"},
        {"export-svg", "hard.json"},
        {"export-docx", "symbolic.json"}};
    for (const auto& [command, output_name] : runs) {
        const std::string output = (dir_ / output_name).string();
        SCOPED_TRACE(command + " " + output_name);
        const ProcessResult r = run({command, project, "--output", output});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write " + output + ": it is the project file " + project + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_all(project), portal);
        EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "symbolic.json"));
    }
}

// An output that is a symbolic link is written where the link leads, and the link stays.
TEST_F(ProgramRun, AnOutputThatIsALinkIsWrittenWhereItLeads) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    std::filesystem::create_directories(dir_ / "drawings");
    std::ofstream(dir_ / "drawings" / "frame.svg") << "old";
    std::filesystem::create_symlink("drawings/frame.svg", dir_ / "latest.svg");
    const ProcessResult r = run({"export-svg", portal, "--output", (dir_ / "latest.svg").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_all(dir_ / "drawings" / "frame.svg").starts_with("<?xml"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "latest.svg"));
    EXPECT_EQ(std::filesystem::read_symlink(dir_ / "latest.svg"), "drawings/frame.svg");
}

}  // namespace
