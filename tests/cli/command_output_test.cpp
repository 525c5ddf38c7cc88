// Tests of write_command_output with an output file: the document lands whole or not at all.
#include "cli/command_output.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>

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
    EXPECT_EQ(write_command_output(std::move(output), target), 1);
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
    EXPECT_EQ(write_command_output(output, target), 0);
    EXPECT_EQ(read(target), command_document_text(output) + "\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(CommandOutputFile, UnwritableTargetGivesStatusTwo) {
    CommandOutput output;
    output.document = nlohmann::json::object();
    const auto target = dir_ / "missing" / "result.json";
    EXPECT_EQ(write_command_output(std::move(output), target), 2);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// An output is the project file itself when both paths reach one file: the same name, another spelling of it,
// a symbolic link to it or a hard link of it. Any other file, a new name, or a project that cannot be looked up
// is not.
TEST_F(CommandOutputFile, AnOutputThatIsTheProjectFileItselfIsRefused) {
    const auto project = dir_ / "self.json";
    std::ofstream(project) << "{}";
    std::ofstream(dir_ / "other.json") << "{}";
    std::filesystem::create_symlink("self.json", dir_ / "symbolic.json");
    std::filesystem::create_hard_link(project, dir_ / "hard.json");
    std::filesystem::create_directories(dir_ / "sub");
    struct Case {
        const char* name;
        std::filesystem::path project;
        std::filesystem::path output;
        bool refused;
    };
    const Case cases[] = {
        {"same path", project, project, true},
        {"another spelling", project, dir_ / "sub" / ".." / "self.json", true},
        {"symbolic link", project, dir_ / "symbolic.json", true},
        {"project through a link", dir_ / "symbolic.json", project, true},
        {"hard link", project, dir_ / "hard.json", true},
        {"another file", project, dir_ / "other.json", false},
        {"new file", project, dir_ / "new.svg", false},
        {"missing project", dir_ / "missing.json", dir_ / "missing.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_output_is_not_project(c.project, c.output);
        EXPECT_EQ(checked.has_value(), !c.refused);
        if (!checked) {
            EXPECT_EQ(checked.error(),
                      "cannot write " + c.output.string() + ": it is the project file " + c.project.string());
        }
    }
    EXPECT_EQ(read(project), "{}");
}

}  // namespace
}  // namespace kx::cli
