// The memory budget of the buckling eigensolver: cgroup limits read from written files laid out as the system
// lays them out, and the share of the smaller memory.
#include "cli/memory_budget.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>

namespace kx::cli {
namespace {

// One gibibyte, 2^30 = 1073741824 bytes, the unit in which the expected limits are written.
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// The mount table of a cgroup v2 system, and of a v1 system with the memory controller of its own.
const std::string unified_mounts =
    "25 30 0:22 / /sys rw,nosuid - sysfs sysfs rw\n"
    "26 25 0:23 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// Besides the separate memory controller, this table also mounts a cgroup2 hierarchy under
// unified.
const std::string legacy_mounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// files maps paths under the temporary root to their contents; expected is the limit found, or
// nullopt when there is none.
struct LimitCase {
    const char* name;
    std::map<std::string, std::string> files;  // relative to the root
    std::optional<std::uint64_t> expected;
};

// In v2 the smallest limit on the path from the process's group up to the mount root wins, with
// max meaning no limit. In v1 the line naming the memory controller gives the group. A very large
// limit_in_bytes is returned as is, not taken as unlimited. With neither a memory line nor a 0::
// line, no limit is found even though a cgroup2 mount exists.
TEST(CgroupMemoryLimit, ReadsTheGroupAndItsAncestors) {
    const LimitCase cases[] = {
        {"v2 limit on an ancestor",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"proc/self/mountinfo", unified_mounts},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "4294967296\n"}},
         4 * gib},
        {"v2 limit on the group, a larger one above",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"proc/self/mountinfo", unified_mounts},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "4294967296\n"}},
         gib},
        {"v2 max everywhere",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"proc/self/mountinfo", unified_mounts},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
         std::nullopt},
        {"v2 in a namespace: the group is the mount's root",
         {{"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", unified_mounts},
          {"sys/fs/cgroup/memory.max", "536870912\n"}},
         gib / 2},
        {"v1 memory controller",
         {{"proc/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/job\n1:cpu:/\n0::/\n"},
          {"proc/self/mountinfo", legacy_mounts},
          {"sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", "2147483648\n"},
          {"sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         2 * gib},
        {"v1 without a limit",
         {{"proc/self/cgroup", "4:memory:/process_api/job\n0::/\n"},
          {"proc/self/mountinfo", legacy_mounts},
          {"sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", "9223372036854771712\n"}},
         9223372036854771712u},
        {"no cgroup files", {}, std::nullopt},
        {"no memory controller and no unified hierarchy",
         {{"proc/self/cgroup", "1:cpu:/\n"}, {"proc/self/mountinfo", legacy_mounts}},
         std::nullopt},
    };
    // Each case writes its files under a fresh directory passed as the root, then removes that
    // directory.
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-cgroup-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::filesystem::path root = pattern;
        for (const auto& [name, text] : c.files) {
            std::filesystem::create_directories((root / name).parent_path());
            std::ofstream(root / name, std::ios::binary) << text;
        }
        // Every file is read below root, so the real cgroup files are never consulted.
        EXPECT_EQ(cgroup_memory_limit_bytes(root), c.expected);
        std::filesystem::remove_all(root);
    }
}

// Either argument may be absent. The budget is half of the smaller value present, so 24 GiB
// against 2 GiB gives 1 GiB. With both absent, the fallback is returned unhalved.
TEST(MemoryBudget, HalfOfTheSmallerMemory) {
    constexpr std::size_t fallback = 12345;
    EXPECT_EQ(memory_budget_from(24 * gib, std::nullopt, fallback), 12 * gib);
    EXPECT_EQ(memory_budget_from(24 * gib, 2 * gib, fallback), gib);
    EXPECT_EQ(memory_budget_from(2 * gib, 24 * gib, fallback), gib);
    EXPECT_EQ(memory_budget_from(std::nullopt, 6 * gib, fallback), 3 * gib);
    EXPECT_EQ(memory_budget_from(std::nullopt, std::nullopt, fallback), fallback);
    // The running system gives some positive budget.
    EXPECT_GT(buckling_memory_budget_bytes(), 0u);
}

}  // namespace
}  // namespace kx::cli
