// cli/memory_budget.hpp: how much memory the buckling eigensolver may take in this process: half of the smaller of
// the machine's physical memory and the memory limit of the control groups the process runs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kx::cli {

/// The smallest memory limit, in bytes, of this process's control group and its ancestors, read from the files
/// under `root` ("/" for the running system; a test gives a directory of written files):
///  - cgroup v2: `memory.max` of the group that `proc/self/cgroup` names on its "0::" line, below the cgroup2
///    mount of `proc/self/mountinfo`, and of every ancestor up to that mount; "max" is no limit.
///  - cgroup v1: `memory.limit_in_bytes` of the group of the line that lists the `memory` controller, below
///    that controller's mount, and of its ancestors.
/// Nothing when no limit is set or nothing can be read.
std::optional<std::uint64_t> cgroup_memory_limit_bytes(const std::filesystem::path& root);

/// Half of the smaller of `physical_bytes` and `cgroup_limit_bytes` (either may be unknown), or
/// `fallback_bytes` when both are.
std::size_t memory_budget_from(std::optional<std::uint64_t> physical_bytes,
                               std::optional<std::uint64_t> cgroup_limit_bytes, std::size_t fallback_bytes);

/// The memory the buckling eigensolver may take on this machine: `memory_budget_from` of the physical memory
/// (`sysconf`) and the cgroup limit of the running system, with the eigensolver's own default as the fallback.
std::size_t buckling_memory_budget_bytes();

}  // namespace kx::cli
