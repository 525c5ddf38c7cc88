// base/inherited_descriptors.hpp: the descriptors a process was started with. A path such as /dev/stdout or
// /dev/fd/3 may name only one of them: any other descriptor is one the program opened for itself (a font it
// renders with, a file it is reading), which an output must never go into.
#pragma once

#include <vector>

namespace kx::base {

/// The descriptors that were open when the process started, as the program recorded them before it opened any of
/// its own. Empty when none were recorded.
class InheritedDescriptors {
public:
    InheritedDescriptors() = default;
    explicit InheritedDescriptors(std::vector<int> descriptors);

    /// Whether `fd` was open when the process started.
    bool contains(int fd) const;

private:
    std::vector<int> sorted_;
};

/// The descriptors open in this process now, read from /proc/self/fd (the directory's own descriptor left out), or
/// found one by one below the limit of open files when /proc cannot be read. The program calls it first thing, so
/// that what it holds then is what it was given.
InheritedDescriptors record_inherited_descriptors();

}  // namespace kx::base
