// Two tool servers editing one project at once, as two agents running tools in parallel: every edit reported as
// applied is in the file afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.hpp"

namespace {

using kx::testing::ProgramRun;
using nlohmann::json;

constexpr int edits_per_server = 100;
constexpr int reply_wait_ms = 60'000;  // a reply that takes this long means the servers are stuck

// One `kestrelix-cli mcp` process and its client's side of the conversation: the next request goes out when the
// reply to the last one has come in, as a client waiting for each tool call sends them.
struct ServerProcess {
    pid_t pid = -1;
    int to_server = -1;
    int from_server = -1;
    std::string pending;  // reply bytes not yet ended by a line feed
    int sent = 0;
    int replies = 0;
    int applied = 0;
};

bool start_server(ServerProcess& server) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string program = KX_PROGRAM;
    std::string mode = "mcp";
    char* argv[] = {program.data(), mode.data(), nullptr};
    const int spawned = posix_spawn(&server.pid, KX_PROGRAM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    server.to_server = input[1];
    server.from_server = output[0];
    return spawned == 0;
}

void send_all(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
}

// Sends the next edit: one node, at x = `column`, added to the project.
void send_edit(ServerProcess& server, const std::string& project, double column) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", ++server.sent},
                          {"method", "tools/call"},
                          {"params",
                           {{"name", "edit_model"},
                            {"arguments",
                             {{"path", project},
                              {"operations", {{{"op", "add_nodes"}, {"nodes", {{{"x", column}, {"y", server.sent}}}}}}}}}}}};
    send_all(server.to_server, request.dump() + "\n");
}

// Counts a reply as applied when the tool says so and that the file was written.
void take_reply(ServerProcess& server, const std::string& line) {
    ++server.replies;
    const json reply = json::parse(line);
    const json& result = reply["result"];
    ASSERT_EQ(result["isError"], false) << line;
    const json document = json::parse(result["content"][0]["text"].get<std::string>());
    if (document["status"] == "applied" && document["written"] == true) ++server.applied;
}

class TwoServers : public ProgramRun {};

TEST_F(TwoServers, EveryEditReportedAsAppliedIsInTheFile) {
    const std::string project = (dir_ / "frame.json").string();
    {
        std::ofstream(project) << R"({"format_version": 1, "project": {"name": "Frame"},
  "units": {"length": "m", "section_dimension": "mm", "force": "kN", "moment": "kN·m", "distributed_load": "kN/m",
            "stress": "MPa", "displacement": "mm", "rotation": "mrad"},
  "materials": [], "sections": [], "nodes": [{"id": 1, "x": 0, "y": 0}, {"id": 2, "x": 5, "y": 0}],
  "members": [], "supports": [], "load_cases": [], "nodal_loads": [], "member_loads": []})";
    }
    std::array<ServerProcess, 2> servers;
    for (std::size_t k = 0; k < servers.size(); ++k) {
        ASSERT_TRUE(start_server(servers[k]));
        send_edit(servers[k], project, 100.0 + static_cast<double>(k));
    }

    std::array<char, 65536> buffer{};
    int open_servers = static_cast<int>(servers.size());
    while (open_servers > 0) {
        std::array<pollfd, 2> watched{};
        for (std::size_t k = 0; k < servers.size(); ++k)
            watched[k] = {servers[k].to_server >= 0 ? servers[k].from_server : -1, POLLIN, 0};
        ASSERT_GT(::poll(watched.data(), watched.size(), reply_wait_ms), 0) << "no reply for a minute";
        for (std::size_t k = 0; k < servers.size(); ++k) {
            ServerProcess& server = servers[k];
            if (watched[k].revents == 0) continue;
            const ssize_t n = ::read(server.from_server, buffer.data(), buffer.size());
            ASSERT_GT(n, 0) << "server " << k << " closed its output early";
            server.pending.append(buffer.data(), static_cast<std::size_t>(n));
            for (std::size_t lf = server.pending.find('\n'); lf != std::string::npos; lf = server.pending.find('\n')) {
                take_reply(server, server.pending.substr(0, lf));
                server.pending.erase(0, lf + 1);
                if (server.sent < edits_per_server) {
                    send_edit(server, project, 100.0 + static_cast<double>(k));
                } else {
                    ::close(server.to_server);  // the server ends at the end of its input
                    server.to_server = -1;
                    --open_servers;
                }
            }
        }
    }
    for (ServerProcess& server : servers) {
        int status = -1;
        ASSERT_EQ(::waitpid(server.pid, &status, 0), server.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::close(server.from_server);
        EXPECT_EQ(server.replies, edits_per_server);
        EXPECT_EQ(server.applied, edits_per_server);
    }

    const json saved = json::parse(kx::testing::read_all(project));
    EXPECT_EQ(saved["nodes"].size(), 2u + 2u * edits_per_server);
    int from_each[2] = {0, 0};
    for (const json& node : saved["nodes"])
        if (node["x"] == 100.0 || node["x"] == 101.0) ++from_each[node["x"] == 100.0 ? 0 : 1];
    EXPECT_EQ(from_each[0], edits_per_server);
    EXPECT_EQ(from_each[1], edits_per_server);
    std::vector<std::string> left;  // no lock file, no temporary file
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"frame.json"});
}

// The next whole reply line of `server`, waiting at most `reply_wait_ms`.
std::string next_reply(ServerProcess& server) {
    std::array<char, 65536> buffer{};
    for (std::size_t lf = server.pending.find('\n'); lf == std::string::npos; lf = server.pending.find('\n')) {
        pollfd watched{server.from_server, POLLIN, 0};
        if (::poll(&watched, 1, reply_wait_ms) <= 0) return {};
        const ssize_t n = ::read(server.from_server, buffer.data(), buffer.size());
        if (n <= 0) return {};
        server.pending.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const std::size_t lf = server.pending.find('\n');
    std::string line = server.pending.substr(0, lf);
    server.pending.erase(0, lf + 1);
    return line;
}

// Both servers are asked, at the same moment, to create the same new project with one node each, over and over
// with a new name: each time one of them creates the file and the other applies its edit to it, and both nodes
// are in the file.
TEST_F(TwoServers, TwoCreationsOfOneNewProjectGiveOneCreationAndOneEdit) {
    constexpr int rounds = 20;
    std::array<ServerProcess, 2> servers;
    for (ServerProcess& server : servers) ASSERT_TRUE(start_server(server));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string project = (dir_ / ("new" + std::to_string(round) + ".json")).string();
        for (std::size_t k = 0; k < servers.size(); ++k) {
            const json request = {
                {"jsonrpc", "2.0"},
                {"id", round},
                {"method", "tools/call"},
                {"params",
                 {{"name", "edit_model"},
                  {"arguments",
                   {{"path", project},
                    {"create_if_missing", true},
                    {"operations", {{{"op", "add_nodes"}, {"nodes", {{{"x", 100.0 + k}, {"y", 0}}}}}}}}}}}};
            send_all(servers[k].to_server, request.dump() + "\n");
        }
        int created = 0;
        for (ServerProcess& server : servers) {
            const std::string line = next_reply(server);
            ASSERT_FALSE(line.empty()) << "no reply";
            const json result = json::parse(line)["result"];
            ASSERT_EQ(result["isError"], false) << line;
            const json document = json::parse(result["content"][0]["text"].get<std::string>());
            EXPECT_EQ(document["status"], "applied");
            if (document["created"] == true) ++created;
        }
        EXPECT_EQ(created, 1);
        const json saved = json::parse(kx::testing::read_all(project));
        ASSERT_EQ(saved["nodes"].size(), 2u);
        EXPECT_EQ(saved["nodes"][0]["x"].get<double>() + saved["nodes"][1]["x"].get<double>(), 201.0);
    }
    for (ServerProcess& server : servers) {
        ::close(server.to_server);
        int status = -1;
        ASSERT_EQ(::waitpid(server.pid, &status, 0), server.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::close(server.from_server);
    }
    std::size_t files = 0;  // the projects only: no temporary file
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        EXPECT_TRUE(entry.path().filename().string().starts_with("new")) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, static_cast<std::size_t>(rounds));
}

}  // namespace
