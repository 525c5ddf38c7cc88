// report/drawing/deformation_factor.hpp: the magnification of a static drawing's deformed shape, rounded
// down to 1, 2 or 5 times a power of ten, and its text.
#pragma once

#include <string>

namespace kx::report {

/// The largest of 1·10^e, 2·10^e and 5·10^e (each the double nearest that decimal) that does not exceed
/// `y`; `y` is finite and positive.
double round_deformation_factor(double y);

/// The factor as the drawing's note shows it: 3 significant digits below 0.001, the shortest decimal
/// without exponent from 10 on, otherwise three decimals with trailing zeros and point removed.
std::string format_deformation_factor(double factor);

}  // namespace kx::report
