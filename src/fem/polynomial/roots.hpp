// fem/polynomial/roots.hpp: coefficient-list helpers and the real roots of one polynomial on [0, L].
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kx::fem {

/// c0 + c1·t + c2·t² + … by Horner's rule; 0 for an empty list. Inline: every extreme and every root
/// search of every member evaluates a few short polynomials.
inline double horner(std::span<const double> coefficients, double t) {
    double value = 0.0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) value = value * t + *c;
    return value;
}

/// The antiderivative's coefficients [k, c0/1, c1/2, …, c(n−1)/n].
std::vector<double> integrate_coefficients(std::span<const double> coefficients, double constant);

/// Sign changes of the polynomial strictly inside (1e-9·L, L − 1e-9·L), ascending. Touching zeros and
/// zeros at the ends are not reported; top terms below 1e-12 of Σ|ci|·L^i are dropped first.
std::vector<double> real_roots(std::span<const double> coefficients, double length);

/// `real_roots` of the derivative [1·c1, 2·c2, …]; empty for fewer than two coefficients.
std::vector<double> derivative_roots(std::span<const double> coefficients, double length);
/// The same roots written to `roots`, which has room for at least as many values as there are coefficients;
/// returns how many there are.
std::size_t derivative_roots(std::span<const double> coefficients, double length, std::span<double> roots);

}  // namespace kx::fem
