// report/render/builtin_font.hpp: the TrueType font the program carries, built into the binary.
#pragma once

#include <cstddef>
#include <span>

namespace kx::report::detail {

/// The whole font file (Liberation Sans Regular), as the build assembled it into the program.
std::span<const unsigned char> builtin_font();

}  // namespace kx::report::detail
