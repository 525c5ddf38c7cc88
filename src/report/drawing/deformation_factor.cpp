// report/drawing/deformation_factor.cpp: decades taken from decimal text, so that a factor is exactly the
// double a user would type for it.
#include "report/drawing/deformation_factor.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/number_text.hpp"

namespace kx::report {
namespace {

// Beyond the doubles' decimal exponents on both sides, so that every finite positive y has its decade.
constexpr int lowest_exponent = -325;
constexpr int highest_exponent = 309;

// The double nearest m·10^e (inf past the largest double, 0 below the smallest).
double decimal(int mantissa, int exponent) {
    std::string text = base::format_signed(mantissa);
    text += 'e';
    text += base::format_signed(exponent);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return value;
}

constexpr double text_decimals_limit = 0.001;
constexpr double plain_text_limit = 10.0;

}  // namespace

double round_deformation_factor(double y) {
    // floor(log10 y) can land one decade off near a power of ten (999.9999999999999 gives 3), so the
    // decade is corrected against the decimal powers themselves until 10^e ≤ y < 10^(e+1).
    int e = static_cast<int>(std::clamp(std::floor(std::log10(y)), double{lowest_exponent}, double{highest_exponent}));
    while (e > lowest_exponent && decimal(1, e) > y) --e;
    while (e < highest_exponent && decimal(1, e + 1) <= y) ++e;
    for (const int m : {5, 2})
        if (decimal(m, e) <= y) return decimal(m, e);
    return decimal(1, e);
}

std::string format_deformation_factor(double factor) {
    if (factor > 0.0 && factor < text_decimals_limit) return base::format_significant(factor, 3);
    if (factor >= plain_text_limit) return base::format_plain(factor);
    std::string text = base::format_fixed(factor, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace kx::report
