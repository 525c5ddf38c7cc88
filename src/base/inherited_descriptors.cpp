// base/inherited_descriptors.cpp: listing the descriptors a process holds.
#include "base/inherited_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

namespace kx::base {

namespace {

// Without /proc each descriptor number is tried; a soft limit of a million (as containers often set) would take
// that many calls, and programs that start this one do not hand over descriptors that high.
constexpr int max_descriptors_probed = 1 << 16;

/// The numbers listed in /proc/self/fd; none when it cannot be read.
std::optional<std::vector<int>> listed_in_proc() {
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr) return std::nullopt;
    std::vector<int> found;
    const int own = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        int fd = -1;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        if (const auto [at, error] = std::from_chars(entry->d_name, end, fd);
            error == std::errc{} && at == end && fd != own)
            found.push_back(fd);
    }
    ::closedir(directory);
    return found;
}

std::vector<int> probed_one_by_one() {
    rlimit limit{};
    int below = max_descriptors_probed;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(below))
        below = static_cast<int>(limit.rlim_cur);
    std::vector<int> found;
    for (int fd = 0; fd < below; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) found.push_back(fd);
    return found;
}

}  // namespace

InheritedDescriptors::InheritedDescriptors(std::vector<int> descriptors) : sorted_(std::move(descriptors)) {
    std::ranges::sort(sorted_);
}

bool InheritedDescriptors::contains(int fd) const { return std::ranges::binary_search(sorted_, fd); }

InheritedDescriptors record_inherited_descriptors() {
    std::optional<std::vector<int>> listed = listed_in_proc();
    return InheritedDescriptors(listed ? std::move(*listed) : probed_one_by_one());
}

}  // namespace kx::base
