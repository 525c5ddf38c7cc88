// cli/project_reading.cpp: the command line's rules for reading a project file.
#include "cli/project_reading.hpp"

#include <unistd.h>

#include "cli/memory_budget.hpp"

namespace kx::cli {

std::size_t project_size_limit_bytes() { return buckling_memory_budget_bytes(); }

io::ReadRules command_line_reading() {
    io::ReadRules rules{.regular_file_only = false, .max_bytes = project_size_limit_bytes(), .own_streams = {}};
    if (::isatty(STDOUT_FILENO) == 0)
        rules.own_streams.push_back({.fd = STDOUT_FILENO, .name = "the program's standard output"});
    return rules;
}

}  // namespace kx::cli
