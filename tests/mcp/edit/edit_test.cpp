// The edit_model transaction: arguments, loading or creating, all or nothing, validation, saving, reply.
#include "cli/mcp/edit/edit.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_lock.hpp"
#include "cli/mcp/dispatch.hpp"
#include "edit_fixture.hpp"
#include "io/load.hpp"
#include "io/save.hpp"
#include "support/descriptors.hpp"

namespace kx::mcp {
namespace edit_test {
namespace {

using nlohmann::json;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// A small valid project written by hand: two nodes, one member, a load case.
constexpr const char* hand_written_project = R"({"format_version": 1, "project": {"name": "Beam",
                                                "author": "A. Engineer"},
  "units": {"length": "m", "section_dimension": "mm", "force": "N", "moment": "kN·m", "distributed_load": "kN/m",
            "stress": "MPa", "displacement": "mm", "rotation": "rad"},
  "materials": [{"id": 1, "name": "S235", "young_modulus": 210000000000, "poisson_ratio": 0.3, "density": 7850}],
  "sections": [{"id": 1, "name": "Bar", "shape": {"type": "rectangular", "width": 0.1, "height": 0.2}}],
  "nodes": [{"id": 1, "x": 0, "y": 0}, {"id": 7, "x": 4, "y": 0}],
  "members": [{"id": 1, "type": "frame2d", "start_node": 1, "end_node": 7, "material_id": 1, "section_id": 1}],
  "supports": [{"node_id": 1, "ux": true, "uy": true, "rz": true}],
  "load_cases": [{"id": 1, "name": "Dead", "active": true, "include_self_weight": false}],
  "nodal_loads": [], "member_loads": []
})";

struct Reply {
    json document;
    bool is_error = false;
};

// Runs the tool and reads its reply back; a request error fails the test.
Reply run(const json& arguments) {
    const auto outcome = run_edit_model(arguments, tool_server_reading());
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    if (!outcome) return {};
    return {json::parse(outcome->text), outcome->is_error};
}

std::string request_error(const json& arguments) {
    const auto outcome = run_edit_model(arguments, tool_server_reading());
    return outcome ? "(no request error: " + outcome->text + ")" : outcome.error();
}

json edit(const std::string& path, const char* operations) {
    return json{{"path", path}, {"operations", json::parse(operations)}};
}

// What a call gave, in a line: "reply {status}", or the request error.
std::string outcome_text(const std::expected<ToolOutcome, std::string>& outcome) {
    if (!outcome) return outcome.error();
    return "reply " + json::parse(outcome->text)["status"].get<std::string>();
}

// How long a call that must not block may take before the test gives up on it: well past the lock's wait.
constexpr std::chrono::seconds call_deadline{20};

// Milliseconds left until `until`, for poll; 0 once it has passed.
int milliseconds_left(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void kill_and_reap(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// The wait status of `child` once it ended, or nothing when it did not end by the deadline: it is killed then.
std::optional<int> wait_status_within(pid_t child) {
    const auto until = std::chrono::steady_clock::now() + call_deadline;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (milliseconds_left(until) == 0) {
            kill_and_reap(child);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Runs `call` in a child process and gives back the text it returns, or nothing when it has not returned by the
// deadline (the child is killed then): a call that would block for good fails the test instead of hanging it.
std::optional<std::string> within_deadline(const std::function<std::string()>& call) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::string text = call();
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::write(channel[1], text.data() + sent, text.size() - sent);
            if (n <= 0) ::_exit(1);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    const auto until = std::chrono::steady_clock::now() + call_deadline;
    std::string text;
    bool ended = false;
    while (!ended && milliseconds_left(until) > 0) {
        pollfd watched{channel[0], POLLIN, 0};
        if (::poll(&watched, 1, milliseconds_left(until)) <= 0) continue;
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(channel[0], buffer.data(), buffer.size());
        if (n > 0) text.append(buffer.data(), static_cast<std::size_t>(n));
        ended = n <= 0;
    }
    ::close(channel[0]);
    if (!ended) {
        kill_and_reap(child);
        return std::nullopt;
    }
    (void)wait_status_within(child);
    return text;
}

TEST(EditModel, EmptyBatchRewritesAnExistingFileInTheWritersForm) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    const Reply reply = run(edit(path, "[]"));
    EXPECT_FALSE(reply.is_error);
    EXPECT_EQ(reply.document["status"], "applied");
    EXPECT_EQ(reply.document["written"], true);
    EXPECT_EQ(reply.document["created"], false);
    EXPECT_EQ(reply.document["changed"], false);
    EXPECT_EQ(reply.document["operations"], json::array());
    EXPECT_EQ(reply.document["file"], path);
    const std::string saved = read_bytes(path);
    EXPECT_NE(saved, hand_written_project);
    const auto reloaded = io::load_project(path, tool_server_reading());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(saved, *io::project_to_json(*reloaded));
    EXPECT_EQ(reloaded->author, "A. Engineer");
    EXPECT_EQ(reply.document["model_revision"], reloaded->model.revision);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"beam.json"});
}

TEST(EditModel, MissingFileIsCreatedNamedAfterItsStem) {
    struct Case {
        const char* file;
        const char* project_name;
    };
    const Case cases[] = {{"frame.json", "frame"}, {".hidden", ".hidden"}, {"a.b.json", "a.b"}, {"plain", "plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const std::string path = dir.file(c.file);
        json arguments = edit(path, "[]");
        arguments["create_if_missing"] = true;
        const Reply reply = run(arguments);
        EXPECT_EQ(reply.document["status"], "applied");
        EXPECT_EQ(reply.document["created"], true);
        EXPECT_EQ(reply.document["model_revision"], 0);
        EXPECT_EQ(reply.document["changed"], false);
        const auto saved = io::load_project(path, tool_server_reading());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->name, c.project_name);
        EXPECT_EQ(saved->description, std::nullopt);
        EXPECT_EQ(saved->author, std::nullopt);
        const io::UnitSystem& units = saved->units;
        EXPECT_EQ(units.length, core::LengthUnit::m);
        EXPECT_EQ(units.section_dimension, core::LengthUnit::mm);
        EXPECT_EQ(units.force, core::ForceUnit::kN);
        EXPECT_EQ(units.moment, core::MomentUnit::kN_m);
        EXPECT_EQ(units.distributed_load, core::DistributedLoadUnit::kN_per_m);
        EXPECT_EQ(units.stress, core::StressUnit::MPa);
        EXPECT_EQ(units.displacement, core::LengthUnit::mm);
        EXPECT_EQ(units.rotation, core::RotationUnit::mrad);
        EXPECT_EQ(units.area, core::AreaUnit::cm2);
        EXPECT_EQ(units.inertia, core::InertiaUnit::cm4);
        EXPECT_EQ(saved->model, core::Model{});
    }
}

TEST(EditModel, DryRunCreatesAndChangesNothing) {
    ScratchDir dir;
    json arguments = edit(dir.file("frame.json"), R"([{"op": "add_nodes", "nodes": [{"x": 0, "y": 0}]}])");
    arguments["create_if_missing"] = true;
    arguments["dry_run"] = true;
    const Reply created = run(arguments);
    EXPECT_FALSE(created.is_error);
    EXPECT_EQ(created.document["status"], "dry_run");
    EXPECT_EQ(created.document["written"], false);
    EXPECT_EQ(created.document["created"], true);
    EXPECT_EQ(created.document["changed"], true);
    EXPECT_EQ(created.document["model_revision"], 1);
    EXPECT_TRUE(dir.entries().empty());

    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    json remove = edit(path, R"([{"op": "remove_members", "members": [1]}])");
    remove["dry_run"] = true;
    const Reply existing = run(remove);
    EXPECT_EQ(existing.document["status"], "dry_run");
    EXPECT_EQ(read_bytes(path), hand_written_project);
}

TEST(EditModel, AFailedOperationLeavesTheFileAsItWas) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    const Reply reply = run(edit(path, R"([{"op": "add_nodes", "nodes": [{"x": 1, "y": 1}]},
        {"op": "remove_members", "members": [1]}, {"op": "add_node", "x": 2}])"));
    EXPECT_TRUE(reply.is_error);
    const json expected = {
        {"status", "failed"},
        {"written", false},
        {"failed_operation", 2},
        {"op", "add_node"},
        {"error",
         "unknown op `add_node`; expected one of: add_material_from_catalog, add_section_from_catalog, "
         "add_member_profile, add_nodes, add_members, set_member_profile, set_member_releases, remove_members, "
         "remove_nodes, set_support, add_load_case, add_nodal_load, add_member_load, add_load_combination, "
         "set_analysis_settings"},
        {"note", "Nothing was written: the batch is all or nothing."}};
    EXPECT_EQ(reply.document, expected);
    EXPECT_EQ(read_bytes(path), hand_written_project);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"beam.json"});
}

// Whatever module the failing operation belongs to, and however much the batch changed before it, the file
// keeps its bytes and no other file appears.
TEST(EditModel, EveryFailedBatchLeavesTheFileByteIdentical) {
    struct Case {
        const char* name;
        const char* operations;
        std::size_t failed_operation;
        const char* error;
    };
    const Case cases[] = {
        {"profile of a missing member",
         R"([{"op": "add_member_profile", "section_id": 1, "material_id": 1},
             {"op": "set_member_profile", "members": [1, 99], "profile_id": 1}])",
         1, "member 99 does not exist"},
        {"a node removed twice", R"([{"op": "add_nodes", "nodes": [{"x": 9, "y": 9}]}, {"op": "remove_nodes",
                                    "nodes": [8, 8]}])",
         1, "node 8 does not exist"},
        {"load on a missing case", R"([{"op": "set_support", "node": 1}, {"op": "add_nodal_load", "load_case": 4,
                                      "node": 7}])",
         1, "load case 4 does not exist"},
        {"settings after a change", R"([{"op": "set_analysis_settings", "order": "second-order"},
             {"op": "set_analysis_settings", "member_subdivisions": 0}])",
         1, "`member_subdivisions` must be an integer in 1..=100"},
        {"combination item", R"([{"op": "add_load_combination", "name": "ULS", "factors": [{"load_case": 1,
                                "factor": 1.35}, {"load_case": 1}]}])",
         0, "factors[1]: `factor` (a number) is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("beam.json");
        write_bytes(path, hand_written_project);
        const Reply reply = run(edit(path, c.operations));
        EXPECT_TRUE(reply.is_error);
        EXPECT_EQ(reply.document["status"], "failed");
        EXPECT_EQ(reply.document["failed_operation"], c.failed_operation);
        EXPECT_EQ(reply.document["error"], c.error);
        EXPECT_EQ(read_bytes(path), hand_written_project);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"beam.json"});
    }
}

// An angle alone on a node without a support changes nothing: the revision stays, so `changed` is false.
TEST(EditModel, ASupportOperationThatChangesNothingIsNoChange) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    const Reply reply = run(edit(path, R"([{"op": "set_support", "node": 7, "angle": 0.5}])"));
    EXPECT_FALSE(reply.is_error);
    EXPECT_EQ(reply.document["changed"], false);
    EXPECT_EQ(reply.document["operations"], json::parse(R"([{"op": "set_support", "node": 7, "removed": false}])"));
    const auto saved = io::load_project(path, tool_server_reading());
    ASSERT_TRUE(saved);
    EXPECT_EQ(reply.document["model_revision"], saved->model.revision);
    EXPECT_EQ(saved->model.supports.count(7), 0u);
}

TEST(EditModel, ANewProjectWithAFailedBatchIsNotCreated) {
    ScratchDir dir;
    json arguments = edit(dir.file("frame.json"), R"([{"op": "add_nodes", "nodes": [{"x": 0}]}])");
    arguments["create_if_missing"] = true;
    const Reply reply = run(arguments);
    EXPECT_TRUE(reply.is_error);
    EXPECT_EQ(reply.document["error"], "nodes[0]: `y` (a number) is required");
    EXPECT_EQ(reply.document["op"], "add_nodes");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(EditModel, OperationsThatAreNotNamedObjects) {
    struct Case {
        const char* operation;
        json op;
        const char* error;
    };
    const char* not_named = "every operation is an object with an `op` name";
    const Case cases[] = {
        {"5", nullptr, not_named},
        {"{}", nullptr, not_named},
        {R"({"op": 5})", 5, not_named},
        {R"({"op": null})", nullptr, not_named},
        {R"({"op": "add_nodes", "nodes": [],
            "foo": 1})", "add_nodes", "unknown argument `foo`; expected one of: op, nodes"},
        {R"({"op": "Add_Nodes"})", "Add_Nodes", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        ScratchDir dir;
        const std::string path = dir.file("beam.json");
        write_bytes(path, hand_written_project);
        const Reply reply = run(edit(path, (std::string("[") + c.operation + "]").c_str()));
        EXPECT_TRUE(reply.is_error);
        EXPECT_EQ(reply.document["failed_operation"], 0);
        EXPECT_EQ(reply.document["op"], c.op);
        if (c.error != nullptr) {
            EXPECT_EQ(reply.document["error"], c.error);
        }
        EXPECT_EQ(read_bytes(path), hand_written_project);
    }
}

TEST(EditModel, RequestErrorsReadNoFile) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.json");
    struct Case {
        const char* name;
        json arguments;
        std::string message;
    };
    const Case cases[] = {
        {"not an object", json::array(), "`arguments` must be a JSON object"},
        {"unknown argument", {{"path", missing}, {"operations", json::array()}, {"force", true}},
         "unknown argument `force`; expected one of: path, operations, create_if_missing, dry_run"},
        {"blank path before operations", {{"path", "   "}, {"operations", 5}}, "`path` (a file path) is required"},
        {"path not a string", {{"path", 5}}, "`path` must be a string"},
        {"no operations", {{"path", missing}}, "`operations` (an array of operations) is required"},
        {"operations not an array", {{"path", missing}, {"operations", json::object()}}, "`operations` must be an array"},
        {"create flag text", {{"path", missing}, {"operations", json::array()}, {"create_if_missing", "yes"}},
         "`create_if_missing` must be true or false"},
        {"dry run number", {{"path", missing}, {"operations", json::array()}, {"dry_run", 1}},
         "`dry_run` must be true or false"},
        {"missing file", {{"path", missing}, {"operations", json::array()}, {"create_if_missing", false}},
         missing + " does not exist; pass `create_if_missing: true` to create it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(request_error(c.arguments), c.message);
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST(EditModel, UnreadableOrUnwritablePathsAreReportedAndNothingIsCreated) {
    ScratchDir dir;
    const std::string loop = dir.file("loop.json");
    std::filesystem::create_symlink(loop, loop);
    for (bool create : {false, true}) {
        SCOPED_TRACE(create);
        json arguments = edit(loop, "[]");
        arguments["create_if_missing"] = create;
        EXPECT_EQ(request_error(arguments),
                  "cannot read " + loop + ": Too many levels of symbolic links (os error 40)");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"loop.json"});
        EXPECT_TRUE(std::filesystem::is_symlink(loop));
    }

    const std::string plain = dir.file("plain.txt");
    write_bytes(plain, "not a directory");
    const std::string under_file = plain + "/frame.json";
    json arguments = edit(under_file, "[]");
    arguments["create_if_missing"] = true;
    EXPECT_EQ(request_error(arguments), "cannot write " + under_file + ": Not a directory (os error 20)");
    EXPECT_EQ(read_bytes(plain), "not a directory");

    json directory = edit(dir.path().string(), "[]");
    directory["create_if_missing"] = true;
    EXPECT_EQ(request_error(directory), "cannot read " + dir.path().string() + ": Is a directory (os error 21)");
}

// A FIFO that a writer feeds a valid project (`cat p.json > pf &`) is not a project file: no edit, dry run or
// creation reads it or puts a file in its place. The FIFO is not even opened, so its writer still waits and hands
// its whole project to whoever reads next. A character device is refused alike. The writer is a child process and
// every call has a deadline, so that a call that opens the FIFO fails the test instead of hanging it.
TEST(EditModel, OnlyARegularFileIsEditedAndNothingIsPutInPlaceOfAFifo) {
    ScratchDir dir;
    const std::string fifo = dir.file("pf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string project = hand_written_project;
    const pid_t writer = ::fork();
    if (writer == 0) {  // waits in its open until a reader comes
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) ::_exit(1);
        (void)!::write(fd, project.data(), project.size());
        ::_exit(0);
    }
    const char* add_node = R"([{"op": "add_nodes", "nodes": [{"x": 1, "y": 2}]}])";
    for (const auto& [create, dry_run] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(std::to_string(create) + " " + std::to_string(dry_run));
        json arguments = edit(fifo, add_node);
        arguments["create_if_missing"] = create;
        arguments["dry_run"] = dry_run;
        EXPECT_EQ(within_deadline([&] { return request_error(arguments); }),
                  "cannot read " + fifo + ": it is a FIFO, not a project file");
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pf"});
    }
    EXPECT_EQ(within_deadline([&] { return request_error(edit("/dev/zero", add_node)); }),
              "cannot read /dev/zero: it is a character device, not a project file");

    // Non-blocking, so that a FIFO whose writer is gone gives nothing within the deadline instead of a wait for good.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string received = kx::testing::read_until_closed(reader, call_deadline);
    ::close(reader);
    EXPECT_TRUE(wait_status_within(writer));
    EXPECT_EQ(received, project);
}

TEST(EditModel, APathWithANulByteTouchesNoFile) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    const std::string cut = path + std::string(1, '\0') + "x";
    for (bool create : {false, true}) {
        json arguments = edit(cut, R"([{"op": "remove_members", "members": [1]}])");
        arguments["create_if_missing"] = create;
        EXPECT_EQ(request_error(arguments), "cannot read " + cut + ": file name contained an unexpected NUL byte");
    }
    EXPECT_EQ(read_bytes(path), hand_written_project);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"beam.json"});
}

TEST(EditModel, ValidationErrorsDoNotStopTheSave) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    // A member from node 7 to itself: validation reports it, the file is saved anyway.
    const Reply reply = run(edit(path, R"([{"op": "add_members", "members": [{"start": 7, "end": 7, "material_id": 1,
                                          "section_id": 1}]}])"));
    EXPECT_FALSE(reply.is_error);
    EXPECT_EQ(reply.document["valid"], false);
    EXPECT_GE(reply.document["errors"].get<int>(), 1);
    const json& diagnostics = reply.document["diagnostics"];
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics[0]["code"], "FEM006");
    EXPECT_EQ(diagnostics[0]["message"], "Member 2 starts and ends at the same node 7.");
    EXPECT_EQ(diagnostics[0]["severity"], "error");
    EXPECT_EQ(diagnostics[0]["entity"], (json{{"id", 2}, {"kind", "member"}}));
    std::size_t warnings = 0;
    for (const json& d : diagnostics) warnings += d["severity"] == "warning";
    EXPECT_EQ(reply.document["warnings"], warnings);
    EXPECT_EQ(reply.document["errors"], diagnostics.size() - warnings);
    const auto saved = io::load_project(path, tool_server_reading());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->model.members.size(), 2u);
}

TEST(EditModel, ReplacingReleasesWithTheSameFlagsIsAChange) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    const Reply reply = run(edit(path, R"([{"op": "set_member_releases", "members": [1]}])"));
    EXPECT_EQ(reply.document["changed"], true);
    EXPECT_EQ(reply.document["operations"], json::parse(R"([{"op": "set_member_releases", "members": [1]}])"));
}

TEST(EditModel, ReplyKeysPrintInByteOrder) {
    ScratchDir dir;
    const std::string path = dir.file("beam.json");
    write_bytes(path, hand_written_project);
    const auto keys_in_order = [](const std::string& text, std::initializer_list<const char*> keys) {
        std::size_t last = 0;
        for (const char* key : keys) {
            const std::size_t at = text.find(std::string("\n  \"") + key + "\": ");
            EXPECT_NE(at, std::string::npos) << key;
            EXPECT_GT(at, last) << key;
            last = at;
        }
        EXPECT_EQ(text.front(), '{');
        EXPECT_EQ(text.back(), '}');
    };
    const auto applied = run_edit_model(edit(path, "[]"), tool_server_reading());
    ASSERT_TRUE(applied);
    keys_in_order(applied->text, {"changed", "created", "diagnostics", "errors", "file", "model_revision",
                                  "operations", "status", "valid", "warnings", "written"});
    const auto failed = run_edit_model(edit(path, "[5]"), tool_server_reading());
    ASSERT_TRUE(failed);
    keys_in_order(failed->text, {"error", "failed_operation", "note", "op", "status", "written"});
}

// A project reached through a link is edited where the link leads; the link stays a link.
TEST(EditModel, ALinkedProjectIsEditedWhereTheLinkLeads) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "real");
    const std::string path = dir.file("real/beam.json");
    write_bytes(path, hand_written_project);
    std::filesystem::create_symlink("real/beam.json", dir.path() / "linked.json");
    const Reply reply = run(edit(dir.file("linked.json"), R"([{"op": "add_nodes", "nodes": [{"x": 9, "y": 0}]}])"));
    EXPECT_EQ(reply.document["status"], "applied");
    const auto saved = io::load_project(path, tool_server_reading());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->model.nodes.size(), 3u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "linked.json"));
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "linked.json"), "real/beam.json");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"linked.json", "real"}));
}

// A new project named through a link to nothing is created where the link leads, named after the link; the link
// stays.
TEST(EditModel, ANewProjectThroughALinkToNothingIsCreatedWhereTheLinkLeads) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "real");
    std::filesystem::create_symlink("real/target.json", dir.path() / "frame.json");
    json arguments = edit(dir.file("frame.json"), R"([{"op": "add_nodes", "nodes": [{"x": 9, "y": 0}]}])");
    arguments["create_if_missing"] = true;
    const Reply reply = run(arguments);
    EXPECT_EQ(reply.document["status"], "applied");
    EXPECT_EQ(reply.document["created"], true);
    const auto saved = io::load_project(dir.file("real/target.json"), tool_server_reading());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "frame");
    EXPECT_EQ(saved->model.nodes.size(), 1u);
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "frame.json"), "real/target.json");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"frame.json", "real"}));
}

const char* const one_node = R"([{"op": "add_nodes", "nodes": [{"x": 9, "y": 0}]}])";

// A child process that runs an edit adding one node and stops for good as soon as it holds the project's lock,
// before it has read anything; returned once the lock is held.
pid_t start_lock_holder(const json& arguments) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        base::detail::LockCalls calls = base::detail::system_lock_calls();
        calls.flock = [&](int fd, int operation) {
            const int result = ::flock(fd, operation);
            if (result == 0) {
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                for (;;) ::pause();
            }
            return result;
        };
        (void)detail::run_edit_model(arguments, tool_server_reading(), calls);
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the child never held the lock";
    ::close(ready[0]);
    return child;
}

// The real calls with a clock that moves only when the lock code sleeps, 10 ms a time, so that the whole wait
// passes at once.
base::detail::LockCalls calls_with_quick_clock(std::chrono::microseconds& elapsed) {
    base::detail::LockCalls calls = base::detail::system_lock_calls();
    calls.now = [&elapsed] { return std::chrono::steady_clock::time_point{} + elapsed; };
    calls.sleep_for = [&elapsed](std::chrono::microseconds) { elapsed += std::chrono::milliseconds(10); };
    return calls;
}

// An edit of an existing project, and the creation of a new one that another process creates and locks first,
// each against that process holding the lock: past the deadline the call gives up with the tool error and writes
// nothing; once the holder is killed (no chance to clean up), the lock is free again and nothing is left behind.
TEST(EditModel, AnEditWaitsForAHolderElsewhereUntilTheDeadlineAndAKilledHolderLetsGo) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing project" : "new project");
        ScratchDir dir;
        const std::string path = dir.file("beam.json");
        if (existing) write_bytes(path, hand_written_project);
        json arguments = edit(path, one_node);
        arguments["create_if_missing"] = true;

        std::chrono::microseconds elapsed{0};
        base::detail::LockCalls calls = calls_with_quick_clock(elapsed);
        pid_t holder = -1;
        if (existing) {
            holder = start_lock_holder(arguments);
        } else {
            // The project appears, locked by its creator, just after this call found nothing there.
            calls.open = [&](const char* name, int flags) {
                const int fd = ::open(name, flags);
                if (fd < 0 && errno == ENOENT && holder < 0) {
                    write_bytes(path, hand_written_project);
                    holder = start_lock_holder(edit(path, one_node));
                    errno = ENOENT;
                }
                return fd;
            };
        }
        const auto waited = detail::run_edit_model(arguments, tool_server_reading(), calls);
        ASSERT_FALSE(waited);
        EXPECT_EQ(waited.error(), path + " is being edited elsewhere: still locked after 5 s; nothing was written");
        EXPECT_GE(elapsed, base::replacement_lock_wait);
        EXPECT_EQ(read_bytes(path), hand_written_project);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"beam.json"});

        // A dry run reads without the lock.
        json dry = arguments;
        dry["dry_run"] = true;
        const auto dry_run = detail::run_edit_model(dry, tool_server_reading(), calls_with_quick_clock(elapsed));
        ASSERT_TRUE(dry_run) << dry_run.error();
        EXPECT_EQ(json::parse(dry_run->text)["status"], "dry_run");

        kill_and_reap(holder);
        const Reply reply = run(arguments);
        EXPECT_EQ(reply.document["status"], "applied");
        EXPECT_EQ(reply.document["created"], false);
        const auto saved = io::load_project(path, tool_server_reading());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->model.nodes.size(), 3u);  // the holder's node never landed
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"beam.json"});
    }
}

// The lock's calls of a file system like NFS: an exclusive flock on a descriptor open only for reading fails
// with EBADF.
base::detail::LockCalls calls_like_nfs() {
    base::detail::LockCalls calls = base::detail::system_lock_calls();
    calls.flock = [](int fd, int operation) {
        if ((operation & LOCK_EX) != 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        return ::flock(fd, operation);
    };
    return calls;
}

// Where only a descriptor open for writing can be locked exclusively, an edit of an existing project and the
// creation of a new one both go through; a project that may not be written is refused as before, by the lock.
TEST(EditModel, EditsAndCreationsWorkWhereTheLockNeedsADescriptorOpenForWriting) {
    ScratchDir dir;
    const std::string existing = dir.file("beam.json");
    write_bytes(existing, hand_written_project);
    const auto edited = detail::run_edit_model(edit(existing, one_node), tool_server_reading(), calls_like_nfs());
    ASSERT_TRUE(edited) << edited.error();
    EXPECT_EQ(json::parse(edited->text)["status"], "applied");
    const auto saved = io::load_project(existing, tool_server_reading());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->model.nodes.size(), 3u);

    json creation = edit(dir.file("new.json"), one_node);
    creation["create_if_missing"] = true;
    const auto created = detail::run_edit_model(creation, tool_server_reading(), calls_like_nfs());
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(json::parse(created->text)["created"], true);
    const auto made = io::load_project(dir.file("new.json"), tool_server_reading());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->model.nodes.size(), 1u);

    // Not writable by this user (the seam refuses, as tests may run as root, whom permissions never stop): locked
    // through the descriptor open for reading, which such a file system refuses.
    base::detail::LockCalls read_only = calls_like_nfs();
    read_only.open = [](const char* name, int flags) {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EACCES;
            return -1;
        }
        return ::open(name, flags);
    };
    const std::string before = read_bytes(existing);
    const auto refused = detail::run_edit_model(edit(existing, one_node), tool_server_reading(), read_only);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), existing + " is being edited elsewhere or cannot be locked (Bad file descriptor (os "
                                          "error 9)); nothing was written");
    EXPECT_EQ(read_bytes(existing), before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"beam.json", "new.json"}));
}

// Two calls creating one new project at once: the one whose file lands first creates it, with its batch; the
// other finds the name taken when it puts its own file in place, and applies its batch to the new file as an edit.
// Both nodes are in the file, and nothing else is left. Here the second creation runs whole just after the first
// call found nothing there.
TEST(EditModel, TwoCreationsOfOneProjectAtOnceGiveOneCreationAndOneEdit) {
    ScratchDir dir;
    const std::string path = dir.file("frame.json");
    json first = edit(path, R"([{"op": "add_nodes", "nodes": [{"x": 1, "y": 0}]}])");
    first["create_if_missing"] = true;
    json second = edit(path, R"([{"op": "add_nodes", "nodes": [{"x": 2, "y": 0}]}])");
    second["create_if_missing"] = true;

    std::optional<json> other_reply;
    base::detail::LockCalls calls = calls_like_nfs();
    calls.open = [&](const char* name, int flags) {
        const int fd = ::open(name, flags);
        if (fd < 0 && errno == ENOENT && !other_reply) {
            const auto other = detail::run_edit_model(second, tool_server_reading(), calls_like_nfs());
            other_reply = other ? json::parse(other->text) : json(other.error());
            errno = ENOENT;
        }
        return fd;
    };
    const auto outcome = detail::run_edit_model(first, tool_server_reading(), calls);
    ASSERT_TRUE(outcome) << outcome.error();
    const json reply = json::parse(outcome->text);
    ASSERT_TRUE(other_reply);
    EXPECT_EQ((*other_reply)["status"], "applied");
    EXPECT_EQ((*other_reply)["created"], true);
    EXPECT_EQ(reply["status"], "applied");
    EXPECT_EQ(reply["created"], false);
    EXPECT_EQ(reply["operations"][0]["ids"], json::array({2}));  // the node after the other call's one

    const auto saved = io::load_project(path, tool_server_reading());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->model.nodes.size(), 2u);
    EXPECT_EQ(saved->model.nodes.at(1).x, 2.0);
    EXPECT_EQ(saved->model.nodes.at(2).x, 1.0);
    EXPECT_EQ(saved->name, "frame");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"frame.json"});
}

// The saver's calls on a disk without hard links, without the rename flag that refuses to replace, and without file
// modes (FAT over FUSE); `before_link` runs where the link would have been made.
base::detail::FileSystemCalls calls_without_links(std::function<void(const char* to)> before_link = {}) {
    base::detail::FileSystemCalls calls = base::detail::system_file_calls();
    calls.link = [before_link](const char*, const char* to) {
        if (before_link) before_link(to);
        errno = EPERM;
        return -1;
    };
    calls.rename_noreplace = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    calls.fchmod = [](int, mode_t) {
        errno = ENOSYS;
        return -1;
    };
    return calls;
}

json creation_of(const std::string& path, const char* operations) {
    json arguments = edit(path, operations);
    arguments["create_if_missing"] = true;
    return arguments;
}

// A disk without hard links, without the rename flag that refuses to replace, and without file modes (FAT over
// FUSE): a new project is still created whole, with its batch; when another server created it first, the batch is
// applied to that project as an edit, never over it; and an edit of a project whose mode the disk cannot keep saves.
TEST(EditModel, CreationsAndEditsWorkWithoutHardLinksRenameFlagsOrModes) {
    ScratchDir dir;
    const auto fat_like = [](std::function<void(const char* to)> before_link = {}) {
        return calls_without_links(std::move(before_link));
    };
    const auto creation = [&](const std::string& path) { return creation_of(path, one_node); };

    const std::string fresh = dir.file("new.json");
    const auto created = detail::run_edit_model(creation(fresh), tool_server_reading(),
                                                base::detail::system_lock_calls(), fat_like());
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(json::parse(created->text)["created"], true);
    const auto made = io::load_project(fresh, tool_server_reading());
    ASSERT_TRUE(made) << io::display_project_io_error(made.error());
    EXPECT_EQ(made->model.nodes.size(), 1u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"new.json"});

    // Another server's project lands under the name between this call's look and its creation.
    const std::string contested = dir.file("beam.json");
    const auto other_server = [](const char* to) { write_bytes(to, hand_written_project); };
    const auto after_other = detail::run_edit_model(creation(contested), tool_server_reading(),
                                                    base::detail::system_lock_calls(), fat_like(other_server));
    ASSERT_TRUE(after_other) << after_other.error();
    const json reply = json::parse(after_other->text);
    EXPECT_EQ(reply["status"], "applied");
    EXPECT_EQ(reply["created"], false);
    const auto edited = io::load_project(contested, tool_server_reading());
    ASSERT_TRUE(edited) << io::display_project_io_error(edited.error());
    EXPECT_EQ(edited->name, "Beam");            // the other server's project, kept
    EXPECT_EQ(edited->model.nodes.size(), 3u);  // its two nodes and this batch's one
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"beam.json", "new.json"}));

    // A mode the replacement cannot take: the edit is saved all the same.
    ASSERT_EQ(::chmod(contested.c_str(), 0600), 0);
    const auto without_modes = detail::run_edit_model(edit(contested, one_node), tool_server_reading(),
                                                      base::detail::system_lock_calls(), fat_like());
    ASSERT_TRUE(without_modes) << without_modes.error();
    EXPECT_EQ(json::parse(without_modes->text)["written"], true);
    const auto again = io::load_project(contested, tool_server_reading());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->model.nodes.size(), 4u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"beam.json", "new.json"}));
}

// A FIFO renamed over the project between the lock's two opens (the first, for reading, shows a regular file; the
// second, for writing, reaches the FIFO): the open for writing does not wait for a reader that never comes. The path
// is looked at again, and the FIFO is refused as one that was there from the start.
TEST(EditModel, AFifoRenamedOverTheProjectWhileItIsLockedIsRefusedWithoutWaiting) {
    ScratchDir dir;
    const std::string path = dir.file("e.json");
    write_bytes(path, hand_written_project);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    base::detail::LockCalls calls = base::detail::system_lock_calls();
    calls.open = [&](const char* name, int flags) {
        const int fd = ::open(name, flags);
        if ((flags & O_ACCMODE) == O_RDONLY && std::filesystem::is_fifo(fifo)) ::rename(fifo.c_str(), name);
        return fd;
    };
    const auto outcome = within_deadline(
        [&] { return outcome_text(detail::run_edit_model(edit(path, one_node), tool_server_reading(), calls)); });
    EXPECT_EQ(outcome, "cannot read " + path + ": it is a FIFO, not a project file");
    EXPECT_TRUE(std::filesystem::is_fifo(path));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"e.json"});
}

// A regular file and a FIFO renamed over the project in turn, as fast as they can be made, while edits of it run one
// after the other: every call ends within its deadline, with the edit applied or the FIFO refused.
TEST(EditModelSlow, ARegularFileAndAFifoRenamedOverTheProjectInTurnNeverStopAnEdit) {
    ScratchDir dir;
    const std::string path = dir.file("e.json");
    write_bytes(path, hand_written_project);
    // Each next file takes one call to make (a hard link to a project that no edit writes to, or a FIFO), so that
    // either kind lies under the name about as long as the other.
    const std::string original = dir.file("original");
    write_bytes(original, hand_written_project);
    int outcomes[2];
    ASSERT_EQ(::pipe2(outcomes, O_CLOEXEC), 0);
    const pid_t renamer = ::fork();
    if (renamer == 0) {
        ::close(outcomes[0]);
        ::close(outcomes[1]);
        const std::string file = dir.file("file.tmp");
        const std::string fifo = dir.file("fifo.tmp");
        for (;;) {
            ::link(original.c_str(), file.c_str());
            ::rename(file.c_str(), path.c_str());
            ::mkfifo(fifo.c_str(), 0600);
            ::rename(fifo.c_str(), path.c_str());
        }
    }
    constexpr int calls = 1000;
    const std::string fifo_refusal = "cannot read " + path + ": it is a FIFO, not a project file";
    const pid_t client = ::fork();
    if (client == 0) {  // one line per call: its outcome
        ::close(outcomes[0]);
        for (int i = 0; i < calls; ++i) {
            const std::string line = outcome_text(run_edit_model(edit(path, one_node), tool_server_reading())) + "\n";
            if (::write(outcomes[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(outcomes[1]);
    std::map<std::string, int> seen;
    std::string pending;
    int returned = 0;
    while (returned < calls) {
        pollfd watched{outcomes[0], POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(call_deadline).count())) <= 0) break;
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(outcomes[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        for (std::size_t end = 0; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            ++seen[pending.substr(0, end)];
            ++returned;
        }
    }
    ::close(outcomes[0]);
    kill_and_reap(renamer);
    if (returned < calls) {
        kill_and_reap(client);
        FAIL() << "call " << returned << " did not return within " << call_deadline.count() << " s";
    }
    EXPECT_EQ(wait_status_within(client), 0);
    EXPECT_GT(seen["reply applied"], 0);
    EXPECT_GT(seen[fifo_refusal], 0);
    for (const auto& [outcome, count] : seen)
        EXPECT_TRUE(outcome == "reply applied" || outcome == fifo_refusal) << count << " times: " << outcome;
}

// A child process that creates `path` by `arguments` on a disk without hard links or rename flags, where an empty
// file claims the name, locked, until the rename of the content replaces it; it stops just before that rename until
// its `go` descriptor is written to. Returned once it stopped there.
struct Creator {
    pid_t pid = -1;
    int go = -1;
};

Creator start_creation_stopped_before_its_rename(const std::string& path, const json& arguments) {
    int ready[2];
    int go[2];
    EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        base::detail::FileSystemCalls calls = calls_without_links();
        calls.rename = [&](const char* from, const char* to) {
            if (to == path) {
                const char byte = 1;
                char answer = 0;
                if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &answer, 1) != 1) ::_exit(2);
            }
            return ::rename(from, to);
        };
        const auto outcome = detail::run_edit_model(arguments, tool_server_reading(), base::detail::system_lock_calls(),
                                                    calls);
        ::_exit(outcome && json::parse(outcome->text)["created"] == true ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    pollfd watched{ready[0], POLLIN, 0};
    char byte = 0;
    EXPECT_TRUE(::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(call_deadline).count())) == 1 &&
                ::read(ready[0], &byte, 1) == 1)
        << "the creation never reached its rename";
    ::close(ready[0]);
    return Creator{child, go[1]};
}

// Without hard links or rename flags a creation claims the name with an empty file, locked until its content
// replaces it. While that creation is in progress in another process, a creation of the same file waits for it,
// never touching the empty file, and then applies its batch to the file it made. A creation killed at that moment
// leaves the empty file, no longer locked, and its temporary file: calls that do not create read the empty file as
// it is, and the next creation takes it for the interrupted creation it is.
TEST(EditModel, ACreationInProgressIsWaitedForAndAnInterruptedOneTakenOver) {
    ScratchDir dir;
    const char* const first_node = R"([{"op": "add_nodes", "nodes": [{"x": 1, "y": 0}]}])";
    const char* const second_node = R"([{"op": "add_nodes", "nodes": [{"x": 2, "y": 0}]}])";

    const std::string in_progress = dir.file("frame.json");
    const Creator creator = start_creation_stopped_before_its_rename(in_progress, creation_of(in_progress, first_node));
    struct stat claimed {};
    ASSERT_EQ(::stat(in_progress.c_str(), &claimed), 0);
    EXPECT_EQ(claimed.st_size, 0);
    base::detail::LockCalls waiting = base::detail::system_lock_calls();
    int sleeps = 0;
    waiting.sleep_for = [&](std::chrono::microseconds duration) {
        // Some tries into the wait the empty file is still there, untouched; then the creator goes on.
        if (++sleeps == 20) {
            struct stat now {};
            EXPECT_TRUE(::stat(in_progress.c_str(), &now) == 0 && now.st_ino == claimed.st_ino && now.st_size == 0);
            const char byte = 1;
            EXPECT_EQ(::write(creator.go, &byte, 1), 1);
        }
        std::this_thread::sleep_for(duration);
    };
    const auto after = detail::run_edit_model(creation_of(in_progress, second_node), tool_server_reading(), waiting);
    ::close(creator.go);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(json::parse(after->text)["created"], false);
    EXPECT_EQ(wait_status_within(creator.pid), 0);  // its creation went through
    const auto made = io::load_project(in_progress, tool_server_reading());
    ASSERT_TRUE(made) << io::display_project_io_error(made.error());
    ASSERT_EQ(made->model.nodes.size(), 2u);
    EXPECT_EQ(made->model.nodes.at(1).x, 1.0);  // the creator's node first
    EXPECT_EQ(made->model.nodes.at(2).x, 2.0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"frame.json"});

    const std::string interrupted = dir.file("beam.json");
    const Creator killed = start_creation_stopped_before_its_rename(interrupted, creation_of(interrupted, first_node));
    kill_and_reap(killed.pid);
    ::close(killed.go);
    EXPECT_EQ(read_bytes(interrupted), "");
    const std::string empty_file = "invalid project file: EOF while parsing a value at line 1 column 0";
    EXPECT_EQ(request_error(edit(interrupted, second_node)), empty_file);
    json dry_run = creation_of(interrupted, second_node);
    dry_run["dry_run"] = true;
    EXPECT_EQ(request_error(dry_run), empty_file);

    const Reply taken_over = run(creation_of(interrupted, second_node));
    EXPECT_EQ(taken_over.document["status"], "applied");
    EXPECT_EQ(taken_over.document["created"], true);
    const auto created = io::load_project(interrupted, tool_server_reading());
    ASSERT_TRUE(created) << io::display_project_io_error(created.error());
    EXPECT_EQ(created->name, "beam");
    ASSERT_EQ(created->model.nodes.size(), 1u);
    EXPECT_EQ(created->model.nodes.at(1).x, 2.0);
    // Left by the kill: the killed creation's temporary file, beside the two projects.
    const std::vector<std::string> entries = dir.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].starts_with(".beam.json.") && entries[0].ends_with(".tmp")) << entries[0];
    EXPECT_EQ(entries[1], "beam.json");
    EXPECT_EQ(entries[2], "frame.json");
}

// Another call may lock a creation's empty file in the moment between its creation and its creator's lock, and take
// it for an interrupted creation: it puts its own project there. The creator, holding the lock at last on a file the
// name no longer leads to, leaves the name to it and applies its batch to that project as an edit: no batch is lost.
TEST(EditModel, ACreationWhoseEmptyFileAnotherCallTookOverAppliesItsBatchAsAnEdit) {
    ScratchDir dir;
    const std::string path = dir.file("frame.json");
    const json first = creation_of(path, R"([{"op": "add_nodes", "nodes": [{"x": 1, "y": 0}]}])");
    const json second = creation_of(path, R"([{"op": "add_nodes", "nodes": [{"x": 2, "y": 0}]}])");
    std::optional<json> other_reply;
    base::detail::FileSystemCalls calls = calls_without_links();
    calls.flock = [&](int fd, int operation) {
        if (!other_reply) {
            const auto other = detail::run_edit_model(second, tool_server_reading(), base::detail::system_lock_calls(),
                                                      calls_without_links());
            other_reply = other ? json::parse(other->text) : json(other.error());
        }
        return ::flock(fd, operation);
    };
    const auto outcome = detail::run_edit_model(first, tool_server_reading(), base::detail::system_lock_calls(), calls);
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_TRUE(other_reply);
    ASSERT_TRUE(other_reply->is_object()) << *other_reply;
    EXPECT_EQ((*other_reply)["status"], "applied");
    EXPECT_EQ((*other_reply)["created"], true);
    const json reply = json::parse(outcome->text);
    EXPECT_EQ(reply["status"], "applied");
    EXPECT_EQ(reply["created"], false);
    EXPECT_EQ(reply["operations"][0]["ids"], json::array({2}));

    const auto saved = io::load_project(path, tool_server_reading());
    ASSERT_TRUE(saved) << io::display_project_io_error(saved.error());
    ASSERT_EQ(saved->model.nodes.size(), 2u);
    EXPECT_EQ(saved->model.nodes.at(1).x, 2.0);
    EXPECT_EQ(saved->model.nodes.at(2).x, 1.0);
    EXPECT_EQ(saved->name, "frame");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"frame.json"});
}

}  // namespace
}  // namespace edit_test
}  // namespace kx::mcp
