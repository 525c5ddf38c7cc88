// cli/memory_budget.cpp: the physical memory and the cgroup limits of the running process. Only the command line
// and the tool server read them; the libraries get the budget as a number and stay deterministic.
#include "cli/memory_budget.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fem/buckling/eigen.hpp"
#include "io/load.hpp"

namespace kx::cli {

namespace {

// The kernel's own files (the process's cgroup and mount table, the groups' limits): read whole as they are, with no
// limit of their own; they hold a few kilobytes.
const io::ReadRules kernel_file_reading{};

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

bool lists(std::string_view comma_separated, std::string_view name) {
    const std::vector<std::string_view> names = split(comma_separated, ',');
    return std::ranges::find(names, name) != names.end();
}

// A path of the mount table, whose blanks, tabs, line feeds and backslashes are written as octal escapes.
std::string unescape_mount_path(std::string_view text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '7'; })) {
                path += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        path += text[i];
    }
    return path;
}

// Where a hierarchy is mounted, and which of its groups is mounted there.
struct CgroupMount {
    std::string group;        // the group at the mount point, "/" for the hierarchy's root
    std::string mount_point;  // absolute
};

enum class Hierarchy { unified, memory_controller };

// The first mount of the hierarchy in the mount table: lines "id parent major:minor root mount-point options
// [optional fields] - type source super-options".
std::optional<CgroupMount> find_mount(std::string_view mountinfo, Hierarchy hierarchy) {
    for (const std::string_view line : split(mountinfo, '\n')) {
        const std::vector<std::string_view> fields = split(line, ' ');
        const auto dash = std::ranges::find(fields, std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || std::distance(dash, fields.end()) < 4) continue;
        const std::string_view type = *(dash + 1);
        const std::string_view super_options = *(dash + 3);
        const bool wanted = hierarchy == Hierarchy::unified ? type == "cgroup2"
                                                            : type == "cgroup" && lists(super_options, "memory");
        if (wanted) return CgroupMount{unescape_mount_path(fields[3]), unescape_mount_path(fields[4])};
    }
    return std::nullopt;
}

// The process's group in the hierarchy, from lines "hierarchy-id:controllers:path".
std::optional<std::string> find_group(std::string_view self_cgroup, Hierarchy hierarchy) {
    for (const std::string_view line : split(self_cgroup, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool wanted =
            hierarchy == Hierarchy::unified ? id == "0" && controllers.empty() : lists(controllers, "memory");
        if (wanted) return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// A limit file's value: a decimal number of bytes; "max" and anything else is no limit.
std::optional<std::uint64_t> parse_limit(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The smallest limit in `file_name` of the group and its ancestors up to the mount point. A group outside the
// mounted part of the hierarchy (another namespace's view) is read at the mount point alone.
std::optional<std::uint64_t> smallest_limit(const std::filesystem::path& root, const CgroupMount& mount,
                                            const std::string& group, std::string_view file_name) {
    // Normal forms without a trailing separator, so that the walk up meets the mount point.
    const auto normal = [](const std::filesystem::path& path) {
        std::filesystem::path form = path.lexically_normal();
        return form.has_filename() || !form.has_relative_path() ? form : form.parent_path();
    };
    const std::filesystem::path top = normal(root / std::filesystem::path(mount.mount_point).relative_path());
    std::filesystem::path below =
        std::filesystem::path(group).lexically_normal().lexically_relative(std::filesystem::path(mount.group));
    if (below.empty() || *below.begin() == "..") below = ".";
    std::filesystem::path directory = normal(top / below);
    std::optional<std::uint64_t> smallest;
    for (;;) {
        if (const auto text = io::read_whole_file(directory / file_name, kernel_file_reading))
            if (const auto limit = parse_limit(*text)) smallest = std::min(smallest.value_or(*limit), *limit);
        if (directory == top || !directory.has_relative_path()) break;
        directory = directory.parent_path();
    }
    return smallest;
}

}  // namespace

std::optional<std::uint64_t> cgroup_memory_limit_bytes(const std::filesystem::path& root) {
    const auto self_cgroup = io::read_whole_file(root / "proc/self/cgroup", kernel_file_reading);
    const auto mountinfo = io::read_whole_file(root / "proc/self/mountinfo", kernel_file_reading);
    if (!self_cgroup || !mountinfo) return std::nullopt;
    std::optional<std::uint64_t> smallest;
    const auto take = [&](Hierarchy hierarchy, std::string_view file_name) {
        const auto group = find_group(*self_cgroup, hierarchy);
        const auto mount = find_mount(*mountinfo, hierarchy);
        if (!group || !mount) return;
        if (const auto limit = smallest_limit(root, *mount, *group, file_name))
            smallest = std::min(smallest.value_or(*limit), *limit);
    };
    take(Hierarchy::unified, "memory.max");
    take(Hierarchy::memory_controller, "memory.limit_in_bytes");
    return smallest;
}

std::size_t memory_budget_from(std::optional<std::uint64_t> physical_bytes,
                               std::optional<std::uint64_t> cgroup_limit_bytes, std::size_t fallback_bytes) {
    std::optional<std::uint64_t> usable = physical_bytes;
    if (cgroup_limit_bytes) usable = std::min(usable.value_or(*cgroup_limit_bytes), *cgroup_limit_bytes);
    if (!usable) return fallback_bytes;
    // Half: the rest holds the model, the factorizations and everything else that runs.
    return static_cast<std::size_t>(std::min<std::uint64_t>(*usable / 2, std::numeric_limits<std::size_t>::max()));
}

std::size_t buckling_memory_budget_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_bytes = ::sysconf(_SC_PAGESIZE);
    std::optional<std::uint64_t> physical;
    if (pages > 0 && page_bytes > 0) {
        const auto count = static_cast<std::uint64_t>(pages);
        const auto page = static_cast<std::uint64_t>(page_bytes);
        physical = count > std::numeric_limits<std::uint64_t>::max() / page ? std::numeric_limits<std::uint64_t>::max()
                                                                             : count * page;
    }
    return memory_budget_from(physical, cgroup_memory_limit_bytes("/"), fem::default_krylov_memory_budget_bytes);
}

}  // namespace kx::cli
