// base/nan.hpp: the quiet NaN as a named constant, for results that are not a number.
#pragma once

#include <limits>

namespace kx::base {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace kx::base
