// tests/program/program_run.hpp: runs the built program as a process and collects what it printed.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kx::testing {

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;
};

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A fixture with a fresh temporary directory, removed afterwards.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    /// Runs the program with the arguments; standard input is empty, the outputs go to files (standard
    /// output to `stdout_path` when one is given, and is then not collected). With a `limit`, as `finish`.
    ProcessResult run(const std::vector<std::string>& words, const std::string& stdout_path = "",
                      std::optional<std::chrono::seconds> limit = std::nullopt) {
        const std::string out_path = stdout_path.empty() ? (dir_ / "stdout").string() : stdout_path;
        ProcessResult result = run_with_stdout(
            words,
            [&](posix_spawn_file_actions_t& actions) {
                posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            },
            "/dev/null", limit);
        if (stdout_path.empty()) result.out = read_all(out_path);
        return result;
    }

    /// Runs the program with standard output on `stdout_fd` (not collected), for example a pipe.
    ProcessResult run_with_stdout_fd(const std::vector<std::string>& words, int stdout_fd,
                                     const std::string& stdin_path = "/dev/null") {
        return run_with_stdout(
            words,
            [&](posix_spawn_file_actions_t& actions) { posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1); },
            stdin_path);
    }

    /// Runs the program with `input` as the whole of its standard input (a file, so it ends where the
    /// bytes end); standard output is collected.
    ProcessResult run_with_input(const std::vector<std::string>& words, const std::string& input) {
        const std::string in_path = write_input(input);
        const std::string out_path = (dir_ / "stdout").string();
        ProcessResult result = run_with_stdout(
            words,
            [&](posix_spawn_file_actions_t& actions) {
                posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            },
            in_path);
        result.out = read_all(out_path);
        return result;
    }

    /// Writes `input` to a file of the temporary directory and returns its path.
    std::string write_input(const std::string& input) {
        const std::string in_path = (dir_ / "stdin").string();
        std::ofstream(in_path, std::ios::binary) << input;
        return in_path;
    }

    std::filesystem::path dir_;

    /// Starts the program with the file actions `set_files` adds (standard error always goes to the fixture's
    /// file, after them) and returns its process ID without waiting for it; -1 when it could not start.
    template <typename SetFiles>
    pid_t start(const std::vector<std::string>& words, SetFiles set_files) {
        const std::string err_path = (dir_ / "stderr").string();
        return start_with_files(words, [&](posix_spawn_file_actions_t& actions) {
            set_files(actions);
            posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        });
    }

    /// `start` with standard error left to `set_files` as well: closed, or a file of the test's own. What `finish`
    /// collects from it is then whatever the fixture's file holds (nothing, unless `set_files` opened it).
    template <typename SetFiles>
    pid_t start_with_files(const std::vector<std::string>& words, SetFiles set_files) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        set_files(actions);
        // The child starts with every signal at its default action, whatever this process ignores, so that
        // what the program does about a signal is its own doing.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all_signals;
        sigfillset(&all_signals);
        posix_spawnattr_setsigdefault(&attributes, &all_signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> storage{KX_PROGRAM};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, KX_PROGRAM, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << KX_PROGRAM;
            return -1;
        }
        return pid;
    }

    /// Waits for a started program and collects its standard error and status (-1 when a signal ended it). With
    /// a `limit`, a program still running after it is killed and the test fails: a program that hangs ends the
    /// test instead of the test run.
    ProcessResult finish(pid_t pid, std::optional<std::chrono::seconds> limit = std::nullopt) {
        ProcessResult result;
        if (pid < 0) return result;
        int wait_status = 0;
        if (limit) {
            const auto deadline = std::chrono::steady_clock::now() + *limit;
            while (waitpid(pid, &wait_status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    ADD_FAILURE() << "the program did not end within " << limit->count() << " s";
                    kill(pid, SIGKILL);
                    waitpid(pid, &wait_status, 0);
                    break;
                }
                usleep(10000);
            }
        } else {
            waitpid(pid, &wait_status, 0);
        }
        result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        result.err = read_all(dir_ / "stderr");
        return result;
    }

private:
    template <typename SetStdout>
    ProcessResult run_with_stdout(const std::vector<std::string>& words, SetStdout set_stdout,
                                  const std::string& stdin_path = "/dev/null",
                                  std::optional<std::chrono::seconds> limit = std::nullopt) {
        return finish(start(words,
                            [&](posix_spawn_file_actions_t& actions) {
                                posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
                                set_stdout(actions);
                            }),
                      limit);
    }
};

/// The same fixture for runs that take long (LibreOffice conversions): ctest labels the suites ending in
/// "Slow" `slow` (tests/CMakeLists.txt).
using ProgramRunSlow = ProgramRun;

}  // namespace kx::testing
