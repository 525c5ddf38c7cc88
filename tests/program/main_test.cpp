// The program entry as a process: what happens when the reader of standard output has gone.
#include <fcntl.h>
#include <unistd.h>

#include "program_run.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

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

}  // namespace
