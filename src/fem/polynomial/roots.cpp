// fem/polynomial/roots.cpp: roots by bracketing between the stationary points, found recursively.
#include "fem/polynomial/roots.hpp"

#include <cmath>

namespace kx::fem {

namespace {

constexpr double negligible_term_ratio = 1e-12;  // of Σ|ci|·L^i
constexpr double end_margin_ratio = 1e-9;        // of L: roots this close to an end are not reported
constexpr int max_bisection_evaluations = 200;

double bisect(std::span<const double> p, double a, double b) {
    const bool start_positive = horner(p, a) > 0.0;
    double lo = a;
    double hi = b;
    for (int evaluations = 0; evaluations < max_bisection_evaluations;) {
        const double mid = (lo + hi) * 0.5;
        if (lo >= mid || mid >= hi) return mid;
        ++evaluations;
        const double value = horner(p, mid);
        if (value == 0.0) return mid;
        if ((value > 0.0) == start_positive)
            lo = mid;
        else
            hi = mid;
    }
    return (hi + lo) * 0.5;
}

}  // namespace

double horner(std::span<const double> coefficients, double t) {
    double value = 0.0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) value = value * t + *c;
    return value;
}

std::vector<double> integrate_coefficients(std::span<const double> coefficients, double constant) {
    std::vector<double> result;
    result.reserve(coefficients.size() + 1);
    result.push_back(constant);
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        result.push_back(coefficients[i] / static_cast<double>(i + 1));
    return result;
}

std::vector<double> real_roots(std::span<const double> coefficients, double length) {
    const std::size_t n = coefficients.size();
    double weight_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) weight_sum += std::abs(coefficients[i]) * std::pow(length, static_cast<int>(i));
    if (!(length > 0.0) || !(weight_sum > 0.0) || !std::isfinite(weight_sum) || n < 2) return {};
    const double tolerance = negligible_term_ratio * weight_sum;

    std::size_t m = n;
    while (m >= 2) {
        if (std::abs(coefficients[m - 1]) * std::pow(length, static_cast<int>(m - 1)) > tolerance) break;
        --m;
    }
    if (m < 2) return {};
    const std::span<const double> p = coefficients.first(m);

    std::vector<double> points{0.0};
    for (double t : derivative_roots(p, length)) points.push_back(t);
    points.push_back(length);

    std::vector<double> roots;
    bool have_previous = false;
    bool previous_positive = false;
    double previous = 0.0;
    bool zero_run = false;
    double zero_run_start = 0.0;
    for (double x : points) {
        const double value = horner(p, x);
        if (std::abs(value) <= tolerance) {
            if (!zero_run) {
                zero_run = true;
                zero_run_start = x;
            }
            continue;
        }
        const bool positive = value > 0.0;
        if (have_previous && positive != previous_positive)
            roots.push_back(zero_run ? zero_run_start : bisect(p, previous, x));
        have_previous = true;
        previous = x;
        previous_positive = positive;
        zero_run = false;
    }

    const double margin = end_margin_ratio * length;
    const double upper = length - margin;
    std::vector<double> kept;
    for (double r : roots)
        if (margin < r && r < upper) kept.push_back(r);
    return kept;
}

std::vector<double> derivative_roots(std::span<const double> coefficients, double length) {
    if (coefficients.size() < 2) return {};
    std::vector<double> derivative;
    derivative.reserve(coefficients.size() - 1);
    for (std::size_t i = 1; i < coefficients.size(); ++i) derivative.push_back(static_cast<double>(i) * coefficients[i]);
    return real_roots(derivative, length);
}

}  // namespace kx::fem
