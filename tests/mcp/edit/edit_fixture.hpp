// Helpers of the edit tests: a scratch directory, file bytes, a model built in code, and the operations
// run through the transaction with the reply read back.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <span>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/mcp/edit/edit.hpp"
#include "core/model/store.hpp"
#include "support/builders.hpp"

namespace kx::mcp::testing {

/// A fresh directory, removed with everything in it when the helper goes out of scope.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("kx-mcp-edit-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    /// The names in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A model with nodes 1 to `count` at (i, 0), one material 1 and one section 1 (values irrelevant).
inline core::Model model_with_nodes(int count) {
    core::Model model;
    for (int i = 1; i <= count; ++i) {
        const auto id = static_cast<core::EntityId>(i);
        EXPECT_TRUE(core::add_node(model, core::testing::node(id, i, 0.0)));
    }
    EXPECT_TRUE(core::add_material(model, core::testing::material(1, 2.1e11, 0.0, 0.0, 0.0, "Steel")));
    core::Section section;
    section.id = 1;
    section.name = "Bar";
    EXPECT_TRUE(core::add_section(model, section));
    return model;
}

/// The message of an operation that failed, or "" when it succeeded.
inline std::string failure_of(const OperationResult& result) { return result ? std::string() : result.error(); }

/// One operation that must fail with `message`.
struct RefusedOperation {
    const char* name;
    OperationResult (*apply)(core::Model&, const nlohmann::json&);
    const char* operation;
    const char* message;
};

/// Runs each case on a fresh model from `make_model` and compares its message. With
/// `model_unchanged` the refused operation must also have left the model exactly as it was.
template <typename MakeModel>
void expect_refused(std::span<const RefusedOperation> cases, MakeModel make_model, bool model_unchanged) {
    for (const RefusedOperation& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = make_model();
        const core::Model before = model;
        EXPECT_EQ(failure_of(c.apply(model, nlohmann::json::parse(c.operation))), c.message);
        if (model_unchanged) {
            EXPECT_EQ(model, before);
        }
    }
}

}  // namespace kx::mcp::testing
