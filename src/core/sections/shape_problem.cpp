// core/sections/shape_problem.cpp: the validity rule of every shape and its message. Positivity comes
// first, in dimension order, then whether the pieces fit in the outline; the first failure is reported.
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "base/number_text.hpp"
#include "core/sections/properties.hpp"
#include "core/sections/tapered_i.hpp"

namespace kx::core {
namespace {

// Finite and greater than zero.
bool positive(double x) { return std::isfinite(x) && x > 0.0; }
// Finite and ≥ 0; negative zero passes.
bool not_negative(double x) { return std::isfinite(x) && x >= 0.0; }

// Returns true for an empty list and false at the first value that is not finite and positive, so
// a NaN or infinite dimension fails here.
bool all_positive(std::initializer_list<double> values) {
    for (const double v : values)
        if (!positive(v)) return false;
    return true;
}

// The number is one-based as `parts_problem` passes it (i + 1); a present label is appended in
// parentheses, giving "part 2 (top)" where the label is "top".
std::string part_name(const SectionPart& part, std::size_t number) {
    std::string name = "part " + base::format_unsigned(number);
    if (part.label) name += " (" + *part.label + ")";
    return name;
}

// Replaces each "{}" of the pattern with the next value in plain decimal notation.
std::string fill(std::string_view pattern, std::initializer_list<double> values) {
    // Each "{}" takes the next value; once the values run out, the remaining "{}" pairs are copied
    // literally, and a lone '{' is copied as is. Values left over are ignored.
    std::string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && value != values.end()) {
            text += base::format_plain(*value++);
            // Skips the closing brace of the pair just replaced.
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::optional<std::string> problem_of(const Rectangular& s) {
    // Both dimensions appear in the message whichever one failed.
    if (all_positive({s.width, s.height})) return std::nullopt;
    return fill("width {} m and height {} m; both must be finite and positive", {s.width, s.height});
}

std::optional<std::string> problem_of(const Circular& s) {
    if (positive(s.diameter)) return std::nullopt;
    return fill("diameter {} m; it must be finite and positive", {s.diameter});
}

// Area and inertia of a generic shape are checked by validation itself.
std::optional<std::string> problem_of(const Generic&) { return std::nullopt; }

std::optional<std::string> problem_of(const IProfile& s) {
    // Two fillets per side, so the rule becomes t_w + 2r ≤ b.
    return i_profile_problem(s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius, 2);
}

std::optional<std::string> problem_of(const Channel& s) {
    // One fillet per side, so the rule becomes t_w + r ≤ b.
    return i_profile_problem(s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius, 1);
}

std::optional<std::string> problem_of(const TaperedI& s) {
    // The prefix lists all seven values and is built first because both failure messages begin
    // with it.
    const std::string prefix =
        fill("tapered I h = {} m, b = {} m, t_w = {} m, t_f = {} m, r1 = {} m, r2 = {} m, slope = {}",
             {s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius, s.toe_radius,
              s.flange_slope});
    // Positivity is checked before the outline is built, so `tapered_i_outline` only sees finite
    // dimensions. A slope or radius of exactly 0 passes.
    if (!all_positive({s.height, s.flange_width, s.web_thickness, s.flange_thickness}) ||
        !not_negative(s.root_radius) || !not_negative(s.toe_radius) || !not_negative(s.flange_slope))
        return prefix + "; dimensions must be finite and positive, radii and slope finite and not negative";

    const detail::TaperedIOutline o = detail::tapered_i_outline(s);
    // The web must be strictly narrower than the flange, and the slope must be strictly below 1,
    // before the fillet positions of the outline are compared.
    const bool fits = s.web_thickness < s.flange_width && s.flange_slope < 1.0 &&
                      o.toe_centre.y <= s.height / 2.0 &&  // the toe fillet stays inside the flange
                      o.root_centre.y >= 0.0 &&            // the root fillet stays above mid-height
                      o.root_touch.x <= o.toe_touch.x;     // the fillets do not overlap along the inner face
    if (fits) return std::nullopt;
    return prefix + "; the flanges, web and fillets do not fit in the outline (the slope must stay below 1)";
}

std::optional<std::string> problem_of(const AsymmetricI& s) {
    // `&&` short-circuits, so the fit comparisons only run on finite, positive values. The two
    // flanges together must be strictly thinner than h, and the web may equal the narrower
    // flange's width but not exceed it.
    const bool ok = all_positive({s.height, s.top_flange_width, s.top_flange_thickness, s.bottom_flange_width,
                                  s.bottom_flange_thickness, s.web_thickness}) &&
                    s.top_flange_thickness + s.bottom_flange_thickness < s.height &&
                    s.web_thickness <= std::fmin(s.top_flange_width, s.bottom_flange_width);
    if (ok) return std::nullopt;
    return fill("plate girder h = {} m, top flange {} × {} m, bottom flange {} × {} m, t_w = {} m; dimensions "
                "must be positive, the flanges thinner than h together and the web no wider than either flange",
                {s.height, s.top_flange_width, s.top_flange_thickness, s.bottom_flange_width,
                 s.bottom_flange_thickness, s.web_thickness});
}

std::optional<std::string> problem_of(const TSection& s) {
    // A web as wide as the flange (t_w = b) passes, while t_f must stay strictly below h, so some
    // web always remains below the flange.
    const bool ok = all_positive({s.height, s.flange_width, s.web_thickness, s.flange_thickness}) &&
                    s.web_thickness <= s.flange_width && s.flange_thickness < s.height;
    if (ok) return std::nullopt;
    return fill("T section h = {} m, b = {} m, t_w = {} m, t_f = {} m; dimensions must be positive with "
                "t_f < h and t_w ≤ b",
                {s.height, s.flange_width, s.web_thickness, s.flange_thickness});
}

std::optional<std::string> problem_of(const Angle& s) {
    // t + r must be strictly below the shorter leg; with h = 0.1, b = 0.08, t = 0.01 and r =
    // 0.012, 0.022 < 0.08 passes.
    const bool ok = all_positive({s.height, s.width, s.thickness}) && not_negative(s.root_radius) &&
                    s.thickness + s.root_radius < std::fmin(s.height, s.width);
    if (ok) return std::nullopt;
    return fill("angle h = {} m, b = {} m, t = {} m, r = {} m; dimensions must be positive (r not negative) "
                "with t + r below both legs",
                {s.height, s.width, s.thickness, s.root_radius});
}

std::optional<std::string> problem_of(const HollowRectangular& s) {
    // A strict 2t < min(b, h) leaves an inner opening of positive size in both directions; 2t
    // equal to a side fails.
    const bool ok = all_positive({s.width, s.height, s.thickness}) &&
                    2.0 * s.thickness < std::fmin(s.width, s.height);
    if (ok) return std::nullopt;
    return fill("hollow section b = {} m, h = {} m, t = {} m; dimensions must be positive with 2t below both "
                "sides",
                {s.width, s.height, s.thickness});
}

std::optional<std::string> problem_of(const HollowCircular& s) {
    // 2t equal to D (a solid disc) fails, as does anything thicker.
    const bool ok = all_positive({s.diameter, s.thickness}) && 2.0 * s.thickness < s.diameter;
    if (ok) return std::nullopt;
    return fill("tube D = {} m, t = {} m; dimensions must be positive with 2t < D", {s.diameter, s.thickness});
}

// `parts_problem` calls `shape_problem` on each part, so a part whose shape is itself `BuiltUp` is
// checked the same way.
std::optional<std::string> problem_of(const BuiltUp& s) { return parts_problem(s.parts); }

}  // namespace

std::optional<std::string> shape_problem(const SectionShape& shape) {
    // `std::visit` picks the `problem_of` overload for the held alternative; an alternative
    // without an overload does not compile.
    return std::visit([](const auto& s) { return problem_of(s); }, shape);
}

std::optional<std::string> i_profile_problem(double height, double flange_width, double web_thickness,
                                             double flange_thickness, double root_radius, int fillets_per_side) {
    // Both messages share this one list, so they show the same five numbers in the same order.
    const std::initializer_list<double> values = {height, flange_width, web_thickness, flange_thickness,
                                                  root_radius};
    // NaN and infinite values stop here, so the fit comparisons below only compare finite numbers.
    if (!all_positive({height, flange_width, web_thickness, flange_thickness}) || !not_negative(root_radius))
        return fill("profile h = {} m, b = {} m, t_w = {} m, t_f = {} m, r = {} m; dimensions must be finite and "
                    "positive, r finite and not negative",
                    values);
    // With h = 0.3, t_f = 0.0107 and r = 0.015, the first test is 2(0.0257) = 0.0514 < 0.3. With
    // t_w = 0.0071 and two fillets, the second test is 0.0371 ≤ b. Both fit comparisons are strict
    // or non-strict exactly as written.
    const bool fits = 2.0 * (flange_thickness + root_radius) < height &&
                      web_thickness + fillets_per_side * root_radius <= flange_width;
    if (fits) return std::nullopt;
    return fill("profile h = {} m, b = {} m, t_w = {} m, t_f = {} m, r = {} m; the flanges, web and fillets do "
                "not fit in the outline",
                values);
}

std::optional<std::string> parts_problem(std::span<const SectionPart> parts) {
    // An empty list is the first problem reported, ahead of any per-part check.
    if (parts.empty()) return "a built-up section with no parts";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SectionPart& part = parts[i];
        // Each part's offset is checked before its shape, and the first failing part ends the
        // scan.
        if (!std::isfinite(part.offset_x) || !std::isfinite(part.offset_y))
            return part_name(part, i + 1) + " with offset (" + base::format_plain(part.offset_x) + ", " +
                   base::format_plain(part.offset_y) + ") m; offsets must be finite";
        // The shape's own message follows "part n: " unchanged.
        if (auto message = shape_problem(part.shape)) return part_name(part, i + 1) + ": " + *message;
    }
    return std::nullopt;
}

std::optional<std::string> section_geometry_problem(const Section& section) {
    // An unrotated `Generic` passes, since its `problem_of` returns nothing; only the combination
    // with a turn is rejected.
    if (section.rotated_90 && std::holds_alternative<Generic>(section.shape))
        return "a generic section has no geometry to rotate";
    return shape_problem(section.shape);
}

}  // namespace kx::core
