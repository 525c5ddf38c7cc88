// Resident memory of the benchmark process, from /proc/self: the current and peak sizes, and a reset of
// the peak so that a measurement starts from what is resident now.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace kx::bench {

/// A "VmRSS:" or "VmHWM:" line of /proc/self/status in bytes; 0 when the key is missing.
inline std::size_t status_bytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size())) * 1024;
    return 0;
}

/// Sets the peak resident size back to the current one.
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace kx::bench
