// fem/buckling/load_factor_limit.hpp: the load factor below which the buckling eigensolver skips no mode.
#pragma once

namespace kx::fem {

/// The buckling eigensolver proves that no load factor lies below this one (or below a higher limit of its
/// own) besides those it returns; an empty result means that none does. The texts that explain an empty
/// result name it.
inline constexpr double load_factor_limit = 1e3;

}  // namespace kx::fem
