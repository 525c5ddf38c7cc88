// Tests of write_command_output with an output file: the document lands whole or not at all; and of a document
// withheld from a standard output that is the project.
#include "cli/command_output.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <new>

#include "cli/documents/json_text.hpp"

namespace kx::cli {
namespace {

class CommandOutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

TEST_F(CommandOutputFile, WritesThePrettyDocumentAndKeepsTheStatus) {
    CommandOutput output;
    output.document = {{"status", "failed"}, {"value", 1.0}};
    output.exit_status = 1;
    const auto target = dir_ / "result.json";
    EXPECT_EQ(write_command_output(std::move(output), target, {}, {}), 1);
    EXPECT_EQ(read(target), "{\n  \"status\": \"failed\",\n  \"value\": 1.0\n}\n");
    // Only the target is left in the directory: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// A document given as its writer is printed as its pretty text, and read back whole by the tool server.
TEST_F(CommandOutputFile, WrittenDocumentLandsAsItsPrettyText) {
    const nlohmann::json document = {{"items", {1.5, nullptr, "x"}}, {"status", "success"}};
    CommandOutput output;
    output.write_document = [&](JsonSink& sink) { write_json_value(sink, document); };
    EXPECT_EQ(command_document_text(output), "{\n  \"items\": [\n    1.5,\n    null,\n    \"x\"\n  ],\n"
                                             "  \"status\": \"success\"\n}");
    const auto target = dir_ / "result.json";
    EXPECT_EQ(write_command_output(output, target, {}, {}), 0);
    EXPECT_EQ(read(target), command_document_text(output) + "\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(CommandOutputFile, UnwritableTargetGivesStatusTwo) {
    CommandOutput output;
    output.document = nlohmann::json::object();
    const auto target = dir_ / "missing" / "result.json";
    EXPECT_EQ(write_command_output(std::move(output), target, {}, {}), 2);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// An output is the project file itself when both paths reach one file: the same name, another spelling of it,
// a symbolic link to it, a hard link of it, links more than one lookup of the system follows (42: 20 links of a
// directory to itself, twice, and two named links), or a descriptor of this process open on it. Any other file,
// a new name, or a project that does not exist is not. A path that cannot be resolved at all (41 links in a row)
// leaves the question open: refused as well, with the reason; so is a descriptor the process opened for itself.
TEST_F(CommandOutputFile, AnOutputThatIsTheProjectFileItselfIsRefused) {
    const auto project = dir_ / "self.json";
    std::ofstream(project) << "{}";
    std::ofstream(dir_ / "other.json") << "{}";
    std::filesystem::create_symlink("self.json", dir_ / "symbolic.json");
    std::filesystem::create_hard_link(project, dir_ / "hard.json");
    std::filesystem::create_directories(dir_ / "sub");
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "d/";
    std::filesystem::create_directory_symlink(".", dir_ / "d");
    std::filesystem::create_symlink(twenty + "self.json", dir_ / "a");
    std::filesystem::create_symlink(twenty + "a", dir_ / "out");
    std::filesystem::create_symlink("self.json", dir_ / "hop1");
    for (int n = 2; n <= 41; ++n)
        std::filesystem::create_symlink("hop" + std::to_string(n - 1), dir_ / ("hop" + std::to_string(n)));
    const int project_fd = ::open(project.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(project_fd, 0);
    const int other_fd = ::open((dir_ / "other.json").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other_fd, 0);
    const base::InheritedDescriptors inherited = base::record_inherited_descriptors();
    const int own_fd = ::open(project.c_str(), O_RDONLY | O_CLOEXEC);  // opened after the record: the program's own
    ASSERT_GE(own_fd, 0);
    const std::string own = "/dev/fd/" + std::to_string(own_fd);

    const auto same = [](const std::filesystem::path& output, const std::filesystem::path& of) {
        return "cannot write " + output.string() + ": it is the project file " + of.string();
    };
    const std::string too_many = "Too many levels of symbolic links (os error 40)";
    struct Case {
        const char* name;
        std::filesystem::path project;
        std::filesystem::path output;
        std::string refusal;  // empty: the output is another file
    };
    const Case cases[] = {
        {"same path", project, project, same(project, project)},
        {"another spelling", project, dir_ / "sub" / ".." / "self.json", same(dir_ / "sub" / ".." / "self.json",
                                                                              project)},
        {"symbolic link", project, dir_ / "symbolic.json", same(dir_ / "symbolic.json", project)},
        {"project through a link", dir_ / "symbolic.json", project, same(project, dir_ / "symbolic.json")},
        {"hard link", project, dir_ / "hard.json", same(dir_ / "hard.json", project)},
        {"more links than a lookup follows", project, dir_ / "out", same(dir_ / "out", project)},
        {"both through those links", dir_ / "out", dir_ / "out", same(dir_ / "out", dir_ / "out")},
        {"descriptor open on the project", project, "/proc/self/fd/" + std::to_string(project_fd),
         same("/proc/self/fd/" + std::to_string(project_fd), project)},
        {"descriptor open on another file", project, "/dev/fd/" + std::to_string(other_fd), ""},
        {"descriptor the process opened itself", project, own,
         "cannot write " + own + ": descriptor " + std::to_string(own_fd) + " is not open"},
        {"another file", project, dir_ / "other.json", ""},
        {"new file", project, dir_ / "new.svg", ""},
        {"missing project", dir_ / "missing.json", dir_ / "missing.json", ""},
        {"output beyond 40 links", project, dir_ / "hop41", "cannot write " + (dir_ / "hop41").string() + ": " + too_many},
        {"project beyond 40 links", dir_ / "hop41", dir_ / "other.json",
         "cannot write " + (dir_ / "other.json").string() + ": cannot tell whether it is the project file " +
             (dir_ / "hop41").string() + ": " + too_many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_output_is_not_project(c.project, c.output, inherited);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.refusal);
        }
    }
    EXPECT_EQ(read(project), "{}");
    ::close(project_fd);
    ::close(other_fd);
    ::close(own_fd);
}

// Standard error of this process, caught in a file while `run` runs.
template <typename Run>
std::string standard_error_of(const std::filesystem::path& file, Run run) {
    const int saved = ::dup(STDERR_FILENO);
    const int caught = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(caught, STDERR_FILENO);
    ::close(caught);
    run();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(file);
    return text;
}

// Making the document may throw (memory runs out while a large one is printed): after part of it has reached
// the temporary file, the exception is the usual output failure. Status 2 and the cannot-write line, the old
// output as it was and no temporary file; on standard output, the same failure of standard output.
TEST_F(CommandOutputFile, ADocumentThatThrowsWhileWrittenIsAnOutputFailure) {
    const auto target = dir_ / "result.json";
    std::ofstream(target, std::ios::binary) << "old results\n";
    bool threw = false;
    const auto throwing = [&] {
        CommandOutput output;
        output.write_document = [&](JsonSink& sink) {
            // More than one piece of the printed text, so that some of it is written before the exception.
            sink.begin_object();
            sink.key("padding");
            sink.begin_array();
            sink.element();
            sink.string(std::string(3u << 20, 'p'));
            sink.end_array();  // the text so far goes out here
            threw = true;
            throw std::bad_alloc();
        };
        return output;
    };
    std::uint8_t status = 0;
    const std::string messages =
        standard_error_of(dir_ / "stderr.txt", [&] { status = write_command_output(throwing(), target, {}, {}); });
    EXPECT_TRUE(threw);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(messages, "error: cannot write " + target.string() + ": Cannot allocate memory (os error 12)\n");
    EXPECT_EQ(read(target), "old results\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);

    // To standard output (here a file of the test, standing for it).
    const int saved_stdout = ::dup(STDOUT_FILENO);
    const int printed = ::open((dir_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(printed, STDOUT_FILENO);
    ::close(printed);
    const std::string stdout_messages =
        standard_error_of(dir_ / "stderr.txt",
                          [&] { status = write_command_output(throwing(), std::nullopt, {}, {}); });
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(stdout_messages, "error: cannot write standard output: Cannot allocate memory (os error 12)\n");
}

// A document withheld from a standard output that is the project is never a success, whatever status the command had:
// the status is 2. Unless the command failed with 2 already (its project refused as standard output, whose message
// says so), standard error is told why, after the command's own lines; nothing at all is written there when it is
// the project too. Standard output gets nothing.
TEST_F(CommandOutputFile, AWithheldDocumentEndsTheCommandWithStatusTwo) {
    const std::string why = "error: cannot write standard output: it is the project file\n";
    const std::string refused = "error: cannot read p.json: it is the program's standard output";
    struct Case {
        const char* name;
        std::uint8_t status;
        std::vector<std::string> messages;
        bool error_is_project;
        std::string printed;  // on standard error
    };
    const Case cases[] = {
        {"success", 0, {}, false, why},
        {"analysis failed", 1, {"ERROR FEM007: no support"}, false, "ERROR FEM007: no support\n" + why},
        {"project refused", 2, {refused}, false, refused + "\n"},
        {"success, standard error the project too", 0, {}, true, ""},
        {"analysis failed, standard error the project too", 1, {"ERROR FEM007: no support"}, true, ""},
    };
    const int saved_stdout = ::dup(STDOUT_FILENO);
    const int printed = ::open((dir_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(printed, STDOUT_FILENO);
    ::close(printed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandOutput output;
        output.document = {{"status", c.status == 0 ? "success" : "failed"}};
        output.messages = c.messages;
        output.exit_status = c.status;
        std::uint8_t status = 0;
        const StreamsOnProject streams{.output = true, .error = c.error_is_project};
        const std::string messages = standard_error_of(
            dir_ / "stderr.txt", [&] { status = write_command_output(std::move(output), std::nullopt, {}, streams); });
        EXPECT_EQ(status, 2);
        EXPECT_EQ(messages, c.printed);
    }
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    EXPECT_EQ(read(dir_ / "stdout.txt"), "");
}

}  // namespace
}  // namespace kx::cli
