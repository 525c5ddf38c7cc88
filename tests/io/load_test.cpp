// Tests of loading a project file: reading the file, the version probe, the strict parse and the
// order in which faults are reported.
#include "io/load.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/descriptors.hpp"

namespace kx::io {
namespace load_test {
namespace {

namespace fs = std::filesystem;

// Folds either outcome into one string, "(loaded)" on success and the displayed error otherwise,
// so every expectation compares a single string and a failing load prints its message.
std::string message_of(const std::expected<Project, ProjectIoError>& result) {
    if (result) return "(loaded)";
    return display_project_io_error(result.error());
}

// The message without the reader's " at line {} column {}", for faults whose exact position is the
// reader's business.
std::string without_position(const std::string& message) {
    static const std::regex position(" at line [0-9]+ column [0-9]+$");
    return std::regex_replace(message, position, "");
}

// Uses the same anchored pattern as without_position, so the two agree on what counts as a
// position; the reader-fault test checks for a position with this before comparing the rest with
// without_position.
bool has_position(const std::string& message) {
    static const std::regex position(" at line [0-9]+ column [0-9]+$");
    return std::regex_search(message, position);
}

// A valid document; `{EXTRA}` marks where a test adds top-level keys.
constexpr const char* base_document = R"({
  "format_version": 1,
  "project": {"name": "P"},
  "units": {"length": "m", "section_dimension": "mm", "force": "kN", "moment": "kN·m",
            "distributed_load": "kN/m", "stress": "MPa", "displacement": "mm", "rotation": "mrad"},
  "materials": [], "sections": [], "nodes": [], "members": [], "supports": [],
  "load_cases": [], "nodal_loads": []{EXTRA}
})";

// Replaces the first `{EXTRA}` (7 characters) with `extra`. The default empty string yields the
// base document unchanged, so `extra` must start with a comma to keep the JSON valid.
std::string document(const std::string& extra = "") {
    std::string text = base_document;
    text.replace(text.find("{EXTRA}"), 7, extra);
    return text;
}

// Replaces only the first match. If `from` is absent it records a non-fatal failure naming it and
// returns the text unchanged, so a case whose edit no longer applies fails instead of quietly
// testing the base document.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The directory name depends only on the process id, so each test in turn reuses the same path.
// The previous test's destructor has removed it by then.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("kx_load_test_" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // Errors are ignored so the destructor cannot throw while a failing test unwinds.
        fs::remove_all(path_, ignored);
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path file = path_ / name;
        // Binary mode keeps the bytes as given, including invalid UTF-8 and a byte-order mark. The
        // temporary stream is flushed and closed at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(LoadProject, LoadsAProjectFileFromDisk) {
    // Reads a checked-in file from the test data directory with default rules, so this covers the
    // disk path end to end, not just parse_project.
    const auto project = load_project(fs::path(KX_TEST_DATA_DIR) / "small_frame.json", ReadRules{});
    ASSERT_TRUE(project) << message_of(project);
    EXPECT_EQ(project->name, "Portal frame");
    EXPECT_EQ(project->description, std::nullopt);
    EXPECT_EQ(project->author, std::optional<std::string>("A. Engineer"));
    const core::Model& model = project->model;
    EXPECT_EQ(model.materials.size(), 2u);
    EXPECT_EQ(model.materials.at(1).young_modulus, 210e9);
    EXPECT_EQ(model.materials.at(2).thermal_expansion, 0.0);
    EXPECT_EQ(model.nodes.size(), 3u);
    // Six release flags, of which only the last is set in the data file.
    EXPECT_EQ(model.members.at(2).releases, (core::EndReleases{false, false, false, false, false, true}));
    EXPECT_EQ(model.supports.size(), 2u);
    EXPECT_EQ(model.member_loads.at(1).load, core::MemberLoadKind(core::Uniform{0.0, -5000.0}));
    EXPECT_EQ(model.member_loads.at(1).coordinate_system, core::LoadCoordSystem::global);
    EXPECT_EQ(model.load_cases.at(1).gravity, (core::Gravity{0.0, -9.80665}));
    EXPECT_EQ(model.load_cases.at(1).category, core::LoadCategory::dead);
    // One store operation per entity: 2 + 1 + 3 + 2 + 2 + 1 + 1 + 1.
    EXPECT_EQ(model.revision, 13u);
    EXPECT_EQ(project->display_colors, (std::map<core::EntityId, Rgb>{{1, Rgb{255, 128, 0}}}));
    EXPECT_EQ(project->joint_through, (std::map<core::EntityId, core::EntityId>{{2, 2}}));
    EXPECT_EQ(project->pinned_results, (std::set<ResultPin>{ResultPin::deflection, ResultPin::moment}));
    EXPECT_EQ(project->units.area, core::AreaUnit::cm2);
    EXPECT_EQ(project->units.inertia, core::InertiaUnit::cm4);
}

// Every `.json` in the source tree's examples directory must load with default rules. SCOPED_TRACE
// names the file in any failure.
TEST(LoadProject, ShippedExamplesLoad) {
    const fs::path examples = fs::path(KX_SOURCE_DIR) / "examples";
    std::vector<fs::path> files;
    if (fs::is_directory(examples))
        for (const auto& entry : fs::directory_iterator(examples))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
    // GTEST_SKIP returns from the test body, so an absent or empty examples directory is reported
    // as skipped, not passed.
    if (files.empty()) GTEST_SKIP() << "no examples shipped yet";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const auto project = load_project(file, ReadRules{});
        EXPECT_TRUE(project) << message_of(project);
    }
}

TEST(LoadProject, FileFaultsAreReadFailures) {
    TempDir dir;
    const fs::path missing = dir.path() / "missing.json";
    // OS-level failures carry the system's text followed by "(os error N)" with the errno value.
    EXPECT_EQ(message_of(load_project(missing, ReadRules{})),
              "cannot read " + missing.string() + ": No such file or directory (os error 2)");
    // Passing the directory itself gives EISDIR, not a parse error.
    EXPECT_EQ(message_of(load_project(dir.path(), ReadRules{})),
              "cannot read " + dir.path().string() + ": Is a directory (os error 21)");

    // The document is otherwise valid, and the lone byte 0xE9 (Latin-1 é) is not valid UTF-8, so
    // the encoding check alone refuses it. It is reported as a read failure, not invalid JSON.
    const fs::path latin1 = dir.write("latin1.json", document(",\n  \"x\": \"caf\xe9\""));
    EXPECT_EQ(message_of(load_project(latin1, ReadRules{})),
              "cannot read " + latin1.string() + ": stream did not contain valid UTF-8");
    // Not UTF-8 is found before anything of JSON is looked at.
    const fs::path garbage = dir.write("garbage.json", "\xff\xfe{");
    EXPECT_EQ(message_of(load_project(garbage, ReadRules{})),
              "cannot read " + garbage.string() + ": stream did not contain valid UTF-8");

    // An empty file passes the read and the UTF-8 check, so its fault comes from the parser as
    // invalid JSON with a position.
    const fs::path empty = dir.write("empty.json", "");
    EXPECT_EQ(message_of(load_project(empty, ReadRules{})),
              "invalid project file: EOF while parsing a value at line 1 column 0");

    // The byte-order mark stays the first character, and the parser refuses it.
    const fs::path bom = dir.write("bom.json", "\xEF\xBB\xBF" + document());
    // Only the kind is checked here, not the parser's wording or position.
    const auto with_bom = load_project(bom, ReadRules{});
    ASSERT_FALSE(with_bom);
    EXPECT_TRUE(std::holds_alternative<ProjectIoError::InvalidJson>(with_bom.error().kind)) << message_of(with_bom);

    const fs::path good = dir.write("good.json", document());
    // The second load runs only to produce the failure message.
    EXPECT_TRUE(load_project(good, ReadRules{})) << message_of(load_project(good, ReadRules{}));

    // A name cut short by U+0000 would open good.json; it is refused instead.
    const std::string cut = good.string() + std::string(1, '\0') + "x";
    EXPECT_EQ(message_of(load_project(cut, ReadRules{})),
              "cannot read " + cut + ": file name contained an unexpected NUL byte");
}

// Under `regular_file_only` (the tool server's rule) every other kind is refused by what it is, at once and, where
// the path shows it, without being opened: a FIFO that no process writes, a device, a socket. A directory keeps the
// system's words. Without it, a FIFO is read to its writer's end, as `cat` reads it.
TEST(LoadProject, KindsOfFileByTheRules) {
    TempDir dir;
    const fs::path good = dir.write("good.json", document());
    const fs::path fifo = dir.path() / "project.fifo";
    // Mode 0600 on a FIFO that no one opens for writing; opening it for reading would block until
    // a writer appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket_path = dir.path() / "s.sock";
    // The helper's result is used as a descriptor and checked non-negative just below. It is
    // closed at the end of the test.
    const int listening = kx::testing::bound_unix_socket(socket_path);
    ASSERT_GE(listening, 0);

    ReadRules regular_only;
    regular_only.regular_file_only = true;
    struct Case {
        const char* name;
        fs::path path;
        std::string message;
    };
    // A directory keeps the system's EISDIR wording under these rules too. The FIFO, device and
    // socket get messages naming their kind.
    const Case cases[] = {
        {"regular file", good, "(loaded)"},
        {"FIFO without a writer", fifo, "cannot read " + fifo.string() + ": it is a FIFO, not a project file"},
        {"character device", "/dev/null", "cannot read /dev/null: it is a character device, not a project file"},
        {"socket", socket_path, "cannot read " + socket_path.string() + ": it is a socket, not a project file"},
        {"directory", dir.path(), "cannot read " + dir.path().string() + ": Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The five-second bound shows that the FIFO case was refused without waiting for a writer.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(message_of(load_project(c.path, regular_only)), c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
    // The refused FIFO is still in place and still a FIFO, so the second half can feed it.
    EXPECT_TRUE(fs::is_fifo(fifo));

    const std::string text = document();
    bool fed = false;
    // `fed` is written only by the thread and read only after join, so no synchronisation beyond
    // join is needed.
    std::thread writer([&] { fed = kx::testing::feed_fifo(fifo, text); });  // once the reader comes, within 20 s
    // Default rules allow a FIFO, so this open blocks until the writer thread connects, and the
    // whole document is then parsed.
    EXPECT_EQ(message_of(load_project(fifo, ReadRules{})), "(loaded)");
    writer.join();
    EXPECT_TRUE(fed);
    ::close(listening);
}

// A file that is one of the program's own streams is refused by its name, however the path reaches it: a pipe the
// program writes into (through /dev/fd), a file it appends to (by its path or a link), a pipe it reads its requests
// from. A descriptor open the other way round from its stream's use only holds the number (as the program holds a
// standard stream it was started without): no byte of the program's goes through it, and its file is read as any
// other.
TEST(LoadProject, TheProgramsOwnStreamsAreNotRead) {
    TempDir dir;
    int pipe_ends[2];
    // Both pipes are created close-on-exec. Each end is a separate descriptor, so a /dev/fd path
    // to one end reaches the same pipe as a registered descriptor for the other.
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    int requests[2];
    ASSERT_EQ(::pipe2(requests, O_CLOEXEC), 0);
    const fs::path log = dir.write("log.json", document());
    // The relative target resolves inside the temporary directory, so the link reaches the
    // appended log.
    fs::create_symlink("log.json", dir.path() / "link.json");
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    // Opened read-only but registered as written: the opposite direction of its use, so it only
    // holds the number and /dev/null stays readable below.
    const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const ReadRules rules{
        .own_streams = {{.fd = pipe_ends[1], .use = OwnStream::Use::written, .name = "where the replies go"},
                        {.fd = appending, .use = OwnStream::Use::written, .name = "the log"},
                        {.fd = requests[0], .use = OwnStream::Use::read, .name = "where the requests come from"},
                        {.fd = held, .use = OwnStream::Use::written, .name = "a closed output"}}};
    const std::string pipe_path = "/dev/fd/" + std::to_string(pipe_ends[0]);
    // The path names the read end, while the registered descriptor is the write end; they are
    // refused as the same pipe.
    EXPECT_EQ(message_of(load_project(pipe_path, rules)), "cannot read " + pipe_path + ": it is where the replies go");
    EXPECT_EQ(message_of(load_project(log, rules)), "cannot read " + log.string() + ": it is the log");
    const fs::path link = dir.path() / "link.json";
    // The link resolves to the log's file, so it gets the same refusal as the log's own path.
    EXPECT_EQ(message_of(load_project(link, rules)), "cannot read " + link.string() + ": it is the log");
    const std::string requests_path = "/dev/fd/" + std::to_string(requests[1]);
    EXPECT_EQ(message_of(load_project(requests_path, rules)),
              "cannot read " + requests_path + ": it is where the requests come from");
    // /dev/null is read as an ordinary empty input and fails only in the parser.
    EXPECT_EQ(message_of(load_project("/dev/null", rules)),
              "invalid project file: EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(message_of(load_project(dir.write("other.json", document()), rules)), "(loaded)");
    // Every descriptor opened above is closed, including both ends of each pipe.
    for (const int fd : {pipe_ends[0], pipe_ends[1], requests[0], requests[1], appending, held}) ::close(fd);
}

// A read tells `on_file` of each file it looks at, refused or not: the file its path names, before it is opened, then
// the one it opened, reached through a link or a descriptor name as well. A file refused as one of the program's
// own streams is told before the refusal, so that the caller knows it; a path that names nothing tells nothing.
TEST(LoadProject, AReadTellsWhichFilesItLookedAt) {
    TempDir dir;
    const fs::path project = dir.write("p.json", document());
    fs::create_symlink("p.json", dir.path() / "link.json");
    const fs::path own = dir.write("own.json", document());
    const int own_fd = ::open(own.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(own_fd, 0);
    const int project_fd = ::open(project.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(project_fd, 0);
    // stat follows links, so the link and the /dev/fd name give the same identity as the file they
    // reach.
    const auto identity = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return base::identity_of(status);
    };
    std::vector<base::FileIdentity> told;
    ReadRules rules{.own_streams = {{.fd = own_fd, .use = OwnStream::Use::written, .name = "the log"}}};
    // The callback only appends, so `told` holds every report of one load in order.
    rules.on_file = [&told](const base::FileIdentity& file) { told.push_back(file); };
    struct Case {
        const char* name;
        fs::path path;
        std::vector<base::FileIdentity> told;
        std::string message;
    };
    // A loaded file is reported twice, once by its path before opening and once as opened. A
    // refused own stream is reported once, and a missing path not at all.
    const Case cases[] = {
        {"a file", project, {identity(project), identity(project)}, "(loaded)"},
        {"through a link", dir.path() / "link.json", {identity(project), identity(project)}, "(loaded)"},
        {"through a descriptor name",
         "/dev/fd/" + std::to_string(project_fd),
         {identity(project), identity(project)},
         "(loaded)"},
        {"an own stream", own, {identity(own)}, "cannot read " + own.string() + ": it is the log"},
        {"nothing there", dir.path() / "missing.json", {},
         "cannot read " + (dir.path() / "missing.json").string() + ": No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case so each comparison covers one load only.
        told.clear();
        EXPECT_EQ(message_of(load_project(c.path, rules)), c.message);
        EXPECT_EQ(told, c.told);
    }
    ::close(own_fd);
    ::close(project_fd);
}

// Reading stops at the limit: a regular file larger than it is refused by its size before it is read, a stream
// without end (a device that gives bytes for ever) as soon as it has given more. A file of exactly the limit loads.
TEST(LoadProject, ReadingStopsAtTheSizeLimit) {
    TempDir dir;
    const std::string text = document();
    const fs::path file = dir.write("p.json", text);
    const auto limited = [](std::size_t max_bytes) {
        ReadRules rules;
        rules.max_bytes = max_bytes;
        return rules;
    };
    // A limit equal to the file's size is inclusive: the file loads.
    EXPECT_EQ(message_of(load_project(file, limited(text.size()))), "(loaded)");
    // The message quotes the limit, one byte below the size, not the size itself.
    const std::string too_large = ": it is larger than " + std::to_string(text.size() - 1) +
                                  " bytes, the limit for a project file";
    EXPECT_EQ(message_of(load_project(file, limited(text.size() - 1))), "cannot read " + file.string() + too_large);
    // Calls read_whole_file directly because /dev/zero never ends. The limit is 3 << 20, that is 3
    // * 1048576 = 3145728 bytes, which appears in the message.
    const auto endless = read_whole_file("/dev/zero", limited(std::size_t{3} << 20));
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().kind, base::IoError::Kind::too_large);
    EXPECT_EQ(endless.error().message, "it is larger than 3145728 bytes, the limit for a project file");
}

// The version is judged before the rest of the document. Only a JSON integer from 0 to 2^64 − 1
// counts as a version; everything else is reported as a missing version.
TEST(ParseProject, VersionProbe) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string missing = "invalid project file: missing or non-integer `format_version`";
    // Substitutes the raw text of the version value, so non-integer JSON forms can be written into
    // an otherwise valid document.
    const auto with_version = [](const std::string& version) {
        return replaced(document(), "\"format_version\": 1", "\"format_version\": " + version);
    };
    // "version 2 with junk elsewhere" shows the other keys are not checked once the version is
    // unsupported. The two u64 cases mark the boundary: 18446744073709551615 is reported as a
    // version, while 18446744073709551616 overflows and counts as missing. "[2]" shows the probe
    // also accepts a positional array.
    const Case cases[] = {
        {"empty text", "", "invalid project file: EOF while parsing a value at line 1 column 0"},
        {"version 2 with junk elsewhere",
         R"({"format_version": 2, "project": [], "units": 7, "nonsense": {"deep": [1, 2, {}]}})",
         "project format version 2 is not supported (this build reads version 1)"},
        {"version 0", with_version("0"), "project format version 0 is not supported (this build reads version 1)"},
        {"largest u64", with_version("18446744073709551615"),
         "project format version 18446744073709551615 is not supported (this build reads version 1)"},
        {"1.0", with_version("1.0"), missing},
        {"1e0", with_version("1e0"), missing},
        {"string", with_version("\"1\""), missing},
        {"null", with_version("null"), missing},
        {"true", with_version("true"), missing},
        {"negative", with_version("-1"), missing},
        {"beyond 64 bits", with_version("18446744073709551616"), missing},
        {"array", with_version("[1]"), missing},
        {"object", with_version("{}"), missing},
        {"absent", replaced(document(), "\"format_version\": 1,", ""), missing},
        {"array of version 2", "[2]", "project format version 2 is not supported (this build reads version 1)"},
        {"trailing whitespace", document() + " \t\r\n", "(loaded)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // parse_project takes the text directly, so no file or read rules take part.
        EXPECT_EQ(message_of(parse_project(c.text)), c.message);
    }
}

TEST(ParseProject, ReaderFaultsAreInvalidJsonWithTheirPosition) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // without the position
    };
    // A truncated version 2 file is still a syntax error, so well-formedness is checked before the
    // version is acted on. "[]" fails in the one-element probe. "[1]" passes the probe and fails
    // in the full form, whose 15 elements match the 15 keys listed for the unknown field.
    const Case cases[] = {
        {"syntax error in a version 2 file", R"({"format_version": 2, "project": {"name": "P"})",
         "invalid project file: EOF while parsing an object"},
        {"text after the document", document() + " x", "invalid project file: trailing characters"},
        {"version given twice", replaced(document(), "\"format_version\": 1,", "\"format_version\": 1, \"format_version\": 1,"),
         "invalid project file: duplicate field `format_version`"},
        {"empty array", "[]", "invalid project file: invalid length 0, expected struct VersionProbe with 1 element"},
        {"array of the version", "[1]",
         "invalid project file: invalid length 1, expected struct ProjectFileV1 with 15 elements"},
        {"array of two values", "[1, 2]", "invalid project file: trailing characters"},
        {"top-level string", "\"x\"", "invalid project file: invalid type: string \"x\", expected struct VersionProbe"},
        {"unknown top-level key", document(",\n  \"extra\": 1"),
         "invalid project file: unknown field `extra`, expected one of `format_version`, `project`, `units`, "
         "`materials`, `sections`, `member_profiles`, `nodes`, `members`, `supports`, `load_cases`, "
         "`nodal_loads`, `member_loads`, `load_combinations`, `analysis`, `pinned_results`"},
        {"project as an empty array", replaced(document(), R"({"name": "P"})", "[]"),
         "invalid project file: invalid length 0, expected struct ProjectV1 with 3 elements"},
        {"missing required key", replaced(document(), R"("materials": [], )", ""),
         "invalid project file: missing field `materials`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must fail as InvalidJson, carry a trailing position, and match the rest
        // exactly. The kind is asserted first, so a wrong kind stops the case before the message
        // checks.
        const auto result = parse_project(c.text);
        ASSERT_FALSE(result);
        ASSERT_TRUE(std::holds_alternative<ProjectIoError::InvalidJson>(result.error().kind)) << message_of(result);
        const std::string message = message_of(result);
        EXPECT_TRUE(has_position(message)) << message;
        EXPECT_EQ(without_position(message), c.message);
    }
}

TEST(ParseProject, DeepNestingIsRefusedWithoutCrashing) {
    // A million levels in both cases below: version 2 must still be reported as unsupported, which
    // shows the probe passes over a value of any depth without recursing into failure.
    constexpr std::size_t depth = 1'000'000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(message_of(parse_project(R"({"format_version": 2, "x": )" + nested + "}")),
              "project format version 2 is not supported (this build reads version 1)");
    // For version 1 the full parse reaches the deep value. Only the kind is checked, InvalidJson
    // rather than a crash.
    const auto deep_version_1 = parse_project(R"({"format_version": 1, "materials": )" + nested + "}");
    ASSERT_FALSE(deep_version_1);
    EXPECT_TRUE(std::holds_alternative<ProjectIoError::InvalidJson>(deep_version_1.error().kind))
        << message_of(deep_version_1);
    // Unclosed brackets run out of text before any depth matters, giving the reader's end-of-input
    // message.
    const auto unclosed = parse_project(R"({"format_version": 1, "x": )" + std::string(depth, '['));
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(without_position(message_of(unclosed)), "invalid project file: EOF while parsing a list");
}

TEST(ParseProject, ConversionFaultsGiveTheirMessages) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"second support at one node",
         replaced(document(), R"("supports": [])",
                  R"("supports": [{"node_id": 5, "ux": true, "uy": true, "rz": false},
                                  {"node_id": 5, "ux": false, "uy": true, "rz": false}])"),
         "invalid project file: support at node 5 already exists"},
        {"duplicate support displacement",
         replaced(document(), R"("load_cases": [])",
                  R"("load_cases": [{"id": 2, "name": "Settlement", "active": true, "support_displacements": [
                      {"node_id": 4, "ux": 0, "uy": -0.01, "rz": 0}, {"node_id": 4, "ux": 0, "uy": 0, "rz": 0}]}])"),
         "invalid project file: load case 2 defines more than one support displacement for node 4"},
        {"invalid display colour",
         replaced(document(), R"("sections": [])",
                  R"("sections": [{"id": 3, "name": "R", "shape": {"type": "rectangular", "width": 0.1, "height": 0.2},
                                   "display_color": "#gg0000"}])"),
         "invalid `display_color` `#gg0000` for section 3: expected `#rrggbb`"},
        {"unknown unit", replaced(document(), "\"kN·m\"", "\"kN.m\""), "unknown unit `kN.m` for `units.moment`"},
        {"escaped middle dot is the same symbol", replaced(document(), "\"kN·m\"", "\"kN\\u00b7m\""), "(loaded)"},
        {"unknown area unit",
         replaced(document(), "\"rotation\": \"mrad\"", "\"rotation\": \"mrad\", \"area\": \"cm2\""),
         "unknown unit `cm2` for `units.area`"},
        // The unit comes first in the text, the duplicate node later; the node is reported.
        {"duplicate node before bad unit",
         replaced(replaced(document(), "\"kN\"", "\"KN\""), R"("nodes": [])",
                  R"("nodes": [{"id": 1, "x": 0, "y": 0}, {"id": 1, "x": 1, "y": 0}])"),
         "invalid project file: node 1 already exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_of(parse_project(c.text)), c.message);
    }
}

TEST(ParseProject, DefaultsOfAbsentKeys) {
    // Load case 1 has no gravity or category key, and case 2 sets both to null. The analysis block
    // is null.
    const std::string text = replaced(
        document(R"(,
  "analysis": null)"),
        R"("load_cases": [])",
        R"("load_cases": [{"id": 1, "name": "A", "active": true},
                          {"id": 2, "name": "B", "active": false, "gravity": null, "category": null},
                          {"id": 3, "name": "C", "active": true, "gravity": [0, -9.81]}])");
    const auto project = parse_project(text);
    ASSERT_TRUE(project) << message_of(project);
    const core::Model& model = project->model;
    EXPECT_EQ(model.load_cases.at(1).gravity, (core::Gravity{0.0, -9.80665}));
    EXPECT_EQ(model.load_cases.at(2).gravity, (core::Gravity{0.0, -9.80665}));
    EXPECT_EQ(model.load_cases.at(2).category, std::nullopt);
    EXPECT_FALSE(model.load_cases.at(2).active);
    EXPECT_EQ(model.load_cases.at(3).gravity, (core::Gravity{0.0, -9.81}));
    EXPECT_EQ(model.analysis, core::AnalysisSettings{});
    // The three load cases are the only stores. A null analysis block leaves the default settings,
    // which adds no revision, unlike the second-order block in the next test.
    EXPECT_EQ(model.revision, 3u);
    EXPECT_TRUE(project->pinned_results.empty());
}

TEST(ParseProject, AnalysisBlockWithOnlyTheOrderTakesSecondOrderDefaults) {
    // Only the order is given; the other second-order settings take the values checked below.
    const auto project = parse_project(document(R"(,
  "analysis": {"order": "second_order"})"));
    ASSERT_TRUE(project) << message_of(project);
    const core::AnalysisSettings& settings = project->model.analysis;
    EXPECT_EQ(settings.order, core::AnalysisOrder::second_order);
    EXPECT_EQ(settings.second_order.max_iterations, 50u);
    EXPECT_EQ(settings.second_order.displacement_tolerance, 1e-8);
    EXPECT_EQ(settings.second_order.residual_tolerance, 1e-8);
    EXPECT_EQ(settings.second_order.member_subdivisions, 4u);
    EXPECT_EQ(project->model.revision, 1u);  // the settings differ from the defaults
}

}  // namespace
}  // namespace load_test
}  // namespace kx::io
