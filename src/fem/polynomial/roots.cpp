// fem/polynomial/roots.cpp: roots by bracketing between the stationary points, found recursively.
//
// Every member of every result asks for the stationary points of several diagrams, so the search is kept
// lean without changing a single value it computes: the powers of L are taken once for all levels of the
// recursion, the levels share one work area instead of allocating lists, a search just made is not made
// again, and the brackets of one polynomial are narrowed two at a time, step for step as each alone.
#include "fem/polynomial/roots.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace kx::fem {

namespace {

constexpr double negligible_term_ratio = 1e-12;  // of Σ|ci|·L^i
constexpr double end_margin_ratio = 1e-9;        // of L: roots this close to an end are not reported
constexpr int max_bisection_evaluations = 200;

/// A sign change of the polynomial between `lo` and `hi`, to be narrowed by halving; `root` receives the result.
struct Bracket {
    double lo = 0.0;
    double hi = 0.0;
    bool lo_positive = false;  // the sign of the polynomial at `lo`
    double* root = nullptr;
};

/// Horner's rule up to its last step, c0 + t·w: the product t·w, for a top coefficient that is not zero and
/// a finite `t`. The first step 0·t + c_top gives c_top exactly then, so starting from it changes nothing.
double horner_before_constant(std::span<const double> p, double t) {
    double w = p.back();
    for (std::size_t i = p.size() - 1; i-- > 1;) w = w * t + p[i];
    return w * t;
}

/// `condition ? a : b` by a mask on the bits, which compilers keep free of branches.
double select(bool condition, double a, double b) {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(condition);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
}

/// One halving: the midpoint replaces the end whose sign it shares. False, with the root written, once the
/// midpoint no longer lies strictly inside or the polynomial is zero there.
bool halve(std::span<const double> p, Bracket& b) {
    const double mid = (b.lo + b.hi) * 0.5;
    if (b.lo >= mid || mid >= b.hi) {
        *b.root = mid;
        return false;
    }
    // The value c0 + t·w rounds to zero only when it is zero and keeps its sign otherwise (a sum of two
    // doubles), so the value's last addition becomes a comparison of t·w with −c0.
    const double product = horner_before_constant(p, mid);
    const double minus_c0 = -p[0];
    if (product == minus_c0) {
        *b.root = mid;
        return false;
    }
    // Without a branch: which half is kept follows no pattern a prediction could use.
    const bool keep_upper = (product > minus_c0) == b.lo_positive;
    b.lo = select(keep_upper, mid, b.lo);
    b.hi = select(keep_upper, b.hi, mid);
    return true;
}

/// Halves one bracket, or two side by side, until each is done or after `max_bisection_evaluations` values.
/// Each value decides the next midpoint, so the halving of one bracket is a chain of dependent evaluations;
/// two brackets are independent, so their chains overlap. Each goes through exactly the steps it would go
/// through alone.
void bisect(std::span<const double> p, Bracket* first, Bracket* second) {
    Bracket a = *first;
    Bracket b = second != nullptr ? *second : Bracket{};
    bool a_open = true;
    bool b_open = second != nullptr;
    for (int evaluations = 0; evaluations < max_bisection_evaluations && (a_open || b_open); ++evaluations) {
        if (a_open) a_open = halve(p, a);
        if (b_open) b_open = halve(p, b);
    }
    if (a_open) *a.root = (a.hi + a.lo) * 0.5;
    if (b_open) *b.root = (b.hi + b.lo) * 0.5;
}

/// Room for one search: `L^i` for every coefficient index, and per level of the recursion its derivative's
/// coefficients, its points and its roots. Small polynomials fit in place; larger ones take the heap.
class RootWork {
public:
    RootWork(std::size_t coefficients, double length) {
        // Level k (k coefficients) holds k − 1 derivative coefficients, k + 1 points and k − 1 roots.
        std::size_t size = coefficients;
        for (std::size_t k = coefficients; k >= 1; --k) size += 3 * k;
        if (size > in_place_.size()) heap_.resize(size);
        data_ = heap_.empty() ? in_place_.data() : heap_.data();
        for (std::size_t i = 0; i < coefficients; ++i) data_[i] = std::pow(length, static_cast<int>(i));
        free_ = data_ + coefficients;
    }
    RootWork(const RootWork&) = delete;
    RootWork& operator=(const RootWork&) = delete;

    /// L^i, computed once for all levels.
    double power(std::size_t i) const { return data_[i]; }
    /// The next `count` free places; `release` gives them back, last taken first.
    double* take(std::size_t count) {
        double* const taken = free_;
        free_ += count;
        return taken;
    }
    void release(double* taken) { free_ = taken; }

private:
    std::array<double, 160> in_place_;
    std::vector<double> heap_;
    double* data_ = nullptr;
    double* free_ = nullptr;
};

/// The last few searches of this thread, for a polynomial whose roots are asked for again: the deflection
/// relative to the chord differs from the deflection by a straight line only, so from its second derivative
/// on it repeats the searches just made for the deflection itself. The roots depend on the coefficients
/// and L alone, so an entry with equal bits answers with the very values the search would give.
class RecentSearches {
public:
    static constexpr std::size_t max_coefficients = 8;

    /// The count of the roots remembered for (coefficients, length), copied to `roots`; nothing when absent.
    std::optional<std::size_t> find(std::span<const double> coefficients, double length, double* roots) const {
        for (const Entry& entry : entries_) {
            if (entry.size != coefficients.size() || !same_bits(entry.length, length)) continue;
            if (std::memcmp(entry.coefficients.data(), coefficients.data(), coefficients.size_bytes()) != 0) continue;
            std::copy_n(entry.roots.begin(), entry.count, roots);
            return entry.count;
        }
        return std::nullopt;
    }

    void remember(std::span<const double> coefficients, double length, const double* roots, std::size_t count) {
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.size = coefficients.size();
        entry.length = length;
        std::copy(coefficients.begin(), coefficients.end(), entry.coefficients.begin());
        entry.count = count;
        std::copy_n(roots, count, entry.roots.begin());
    }

private:
    struct Entry {
        std::size_t size = 0;  // 0: unused
        double length = 0.0;
        std::array<double, max_coefficients> coefficients{};
        std::size_t count = 0;
        std::array<double, max_coefficients> roots{};
    };

    static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    std::array<Entry, 8> entries_{};
    std::size_t next_ = 0;
};

thread_local RecentSearches recent_searches;

std::size_t derivative_roots_into(std::span<const double> coefficients, double length, RootWork& work,
                                  double* roots);

/// The roots of `real_roots`, written to `roots` (room for one fewer than the coefficients); their count.
std::size_t real_roots_into(std::span<const double> coefficients, double length, RootWork& work, double* roots) {
    const std::size_t n = coefficients.size();
    double weight_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) weight_sum += std::abs(coefficients[i]) * work.power(i);
    if (!(length > 0.0) || !(weight_sum > 0.0) || !std::isfinite(weight_sum) || n < 2) return 0;
    const double tolerance = negligible_term_ratio * weight_sum;

    std::size_t m = n;
    while (m >= 2) {
        if (std::abs(coefficients[m - 1]) * work.power(m - 1) > tolerance) break;
        --m;
    }
    if (m < 2) return 0;
    const std::span<const double> p = coefficients.first(m);

    double* const points = work.take(m + 1);
    std::size_t point_count = 0;
    points[point_count++] = 0.0;
    point_count += derivative_roots_into(p, length, work, points + point_count);
    points[point_count++] = length;

    // The sign changes between neighbouring points, in order, in `roots`: each the start of a run of
    // negligible values or a bracket to narrow, narrowed two at a time. Then only those inside the margins
    // stay.
    std::size_t found_count = 0;
    Bracket waiting;  // a bracket whose partner may still come
    bool have_waiting = false;
    bool have_previous = false;
    bool previous_positive = false;
    double previous = 0.0;
    bool zero_run = false;
    double zero_run_start = 0.0;
    for (std::size_t k = 0; k < point_count; ++k) {
        const double x = points[k];
        const double value = horner(p, x);
        if (std::abs(value) <= tolerance) {
            if (!zero_run) {
                zero_run = true;
                zero_run_start = x;
            }
            continue;
        }
        const bool positive = value > 0.0;
        if (have_previous && positive != previous_positive) {
            double* const root = roots + found_count++;
            Bracket bracket{previous, x, previous_positive, root};
            if (zero_run) {
                *root = zero_run_start;
            } else if (have_waiting) {
                bisect(p, &waiting, &bracket);
                have_waiting = false;
            } else {
                waiting = bracket;
                have_waiting = true;
            }
        }
        have_previous = true;
        previous = x;
        previous_positive = positive;
        zero_run = false;
    }
    if (have_waiting) bisect(p, &waiting, nullptr);

    const double margin = end_margin_ratio * length;
    const double upper = length - margin;
    std::size_t count = 0;
    for (std::size_t k = 0; k < found_count; ++k)
        if (margin < roots[k] && roots[k] < upper) roots[count++] = roots[k];
    work.release(points);
    return count;
}

std::size_t derivative_roots_into(std::span<const double> coefficients, double length, RootWork& work,
                                  double* roots) {
    if (coefficients.size() < 2) return 0;
    const std::size_t n = coefficients.size() - 1;
    double* const derivative = work.take(n);
    for (std::size_t i = 1; i < coefficients.size(); ++i) derivative[i - 1] = static_cast<double>(i) * coefficients[i];
    const std::span<const double> d(derivative, n);
    std::size_t count = 0;
    if (n < 2 || n > RecentSearches::max_coefficients) {
        count = real_roots_into(d, length, work, roots);
    } else if (const auto found = recent_searches.find(d, length, roots)) {
        count = *found;
    } else {
        count = real_roots_into(d, length, work, roots);
        recent_searches.remember(d, length, roots, count);
    }
    work.release(derivative);
    return count;
}

}  // namespace

std::vector<double> integrate_coefficients(std::span<const double> coefficients, double constant) {
    std::vector<double> result;
    result.reserve(coefficients.size() + 1);
    result.push_back(constant);
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        result.push_back(coefficients[i] / static_cast<double>(i + 1));
    return result;
}

std::vector<double> real_roots(std::span<const double> coefficients, double length) {
    RootWork work(coefficients.size(), length);
    std::vector<double> roots(coefficients.size());
    roots.resize(real_roots_into(coefficients, length, work, roots.data()));
    return roots;
}

std::size_t derivative_roots(std::span<const double> coefficients, double length, std::span<double> roots) {
    if (coefficients.size() < 2) return 0;
    RootWork work(coefficients.size() - 1, length);
    return derivative_roots_into(coefficients, length, work, roots.data());
}

std::vector<double> derivative_roots(std::span<const double> coefficients, double length) {
    std::vector<double> roots(coefficients.size());
    roots.resize(derivative_roots(coefficients, length, roots));
    return roots;
}

}  // namespace kx::fem
